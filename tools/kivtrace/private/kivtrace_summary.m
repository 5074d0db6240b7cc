function summary = kivtrace_summary(varargin)
% kivtrace('summary', LOG): the figures of each operation's calls, printed
% and returned (see kivtrace's help).
log = kivtrace_given(varargin, 1);
loop = 10;  % the fewest calls whose intervals say how a loop ran
calls = log.calls;
summary = struct();
if isempty(calls.time)
  span = 0;
else
  span = calls.time(end) - calls.time(1);
end
fprintf('%d calls over %.3f s in %s\n', numel(calls.time), span, kivtrace_log_file(log));
fprintf('%-15s %9s   %-32s   %10s   %-40s\n', '', '', '---------- duration (us) ---------', '', ...
        '---------------- interval (ms) ----------------');
fprintf('%-15s %9s   %10s %10s %10s   %10s   %10s %10s %10s %10s\n', 'operation', 'calls', 'median', '99%', ...
        'longest', 'rate (1/s)', 'median', '99%', 'longest', 'at (s)');
[operations, rows] = kivtrace_loops(log, 1);
for k = 1:numel(operations)
  name = log.names{operations(k)};
  figures = operation_figures(calls.time(rows{k}), calls.duration(rows{k}), loop);
  summary.(name) = figures;
  fprintf('%-15s %9d   %10.3f %10.3f %10.3f   %10.2f   %10.3f %10.3f %10.3f %10.3f\n', name, figures.count, ...
          1e6 * [figures.duration_median, figures.duration_p99, figures.duration_longest], figures.rate, ...
          1e3 * [figures.interval_median, figures.interval_p99, figures.interval_longest], figures.interval_longest_at);
end
end

function f = operation_figures(time, duration, loop)
f.count = numel(time);
f.duration_median = median(duration);
f.duration_p99 = nearest_rank(duration, 0.99);
f.duration_longest = max(duration);
f.rate = NaN;
f.interval_median = NaN;
f.interval_p99 = NaN;
f.interval_longest = NaN;
f.interval_longest_at = NaN;
if f.count >= loop
  intervals = diff(time);
  f.rate = (f.count - 1) / (time(end) - time(1));
  f.interval_median = median(intervals);
  f.interval_p99 = nearest_rank(intervals, 0.99);
  [f.interval_longest, at] = max(intervals);
  f.interval_longest_at = time(at);
end
end

% The smallest value that a fraction p of the values do not exceed.
function value = nearest_rank(values, p)
sorted = sort(values);
value = sorted(max(1, ceil(p * numel(sorted))));
end

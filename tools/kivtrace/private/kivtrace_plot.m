function kivtrace_plot(varargin)
% kivtrace('plot', LOG) and kivtrace('plot', LOG, PNG_FILE): for each
% operation called in a loop, a row of two panels over the session's
% time, its calls' durations and the intervals between them, each drawn
% per stretch of the session (the median, the 99th percentile and the
% longest of the calls in it), with the whole session's median, 99th and
% 99.9th percentiles written above (see kivtrace's help).
log = kivtrace_given(varargin, 2);
png_file = '';
if numel(varargin) == 2
  png_file = png_name(varargin{2});
end
progress = kivtrace_progress('plotting');
[looped, rows] = kivtrace_loops(log, 10);
time = log.calls.time;
if isempty(time)
  span = [0 1];
else
  span = [min(time) max(time)];
end
if span(2) <= span(1)
  span(2) = span(1) + 1;
end

% Rows of 190 pixels, one per operation, under a line that says what
% the figure shows.
rows_shown = max(1, numel(looped));
height = 90 + 190 * rows_shown;
if isempty(png_file)
  figure_handle = figure('position', [80 80 1200 height]);
else
  use_offscreen_toolkit();
  figure_handle = figure('visible', 'off', 'position', [80 80 1200 height]);
end
heading(sprintf('%s: %d calls over %.3f s. Per stretch of the session: median (blue), 99th percentile (orange), longest (grey).', ...
                kivtrace_log_file(log), numel(time), span(2) - span(1)), height);
if isempty(looped)
  axes('position', [0.07 0.2 0.88 0.5], 'visible', 'off');
  text(0.5, 0.5, 'No operation was called 10 times or more.', 'horizontalalignment', 'center', 'fontsize', 12);
end
for k = 1:numel(looped)
  name = log.names{looped(k)};
  t = time(rows{k});
  d = log.calls.duration(rows{k});
  if ~issorted(t)
    [t, order] = sort(t);
    d = d(order);
  end
  bottom = (height - 60 - 190 * k + 45) / height;
  tall = 120 / height;
  last_row = k == numel(looped);
  progress = panel([0.06 bottom 0.42 tall], t, 1e6 * d, span, name, 'duration (us)', last_row, progress);
  progress = panel([0.56 bottom 0.42 tall], t(2:end), 1e3 * diff(t), span, name, 'interval (ms)', last_row, progress);
end

if ~isempty(png_file)
  progress = kivtrace_progress(progress, 'writing %s', png_file);
  save_png(figure_handle, png_file);
end
kivtrace_progress(progress, 'done');
end

% One panel: per stretch of the session the median (line), the 99th
% percentile (line) and the longest (dots) of the values of the calls in
% it, the whole session's figures in its title.
function progress = panel(position, t, values, span, name, quantity, last_row, progress)
axes('position', position);
% Up to 300 stretches of the calls' own part of the session, so that a
% short loop is drawn call by call.
stretches = min(300, max(1, numel(t)));
own_span = span;
if ~isempty(t) && t(end) > t(1)
  own_span = [t(1) t(end)];
end
[centre, median_of, p99_of, longest_of, progress] = per_stretch(t, values, own_span, stretches, progress, ...
                                                                  sprintf('%s, %s', name, quantity));
figures = [rank_of(values, [0.5 0.99 0.999]), max([values(:); NaN])];
% A log scale where the values span more than a decade (a stall among
% steady calls), else a plain one, whose ticks read better and which
% shows a zero.
shown = positive([median_of; p99_of; longest_of]);
low = min(shown);
high = max(shown);
logarithmic = ~isempty(low) && high > 10 * low;
if logarithmic
  draw = @positive;
else
  draw = @(v) v;
  every = [median_of; p99_of; longest_of];
  low = min(every);
  high = max(every);
end
if isempty(low) || isnan(low)
  [low, high] = deal(1);
end
plot(centre, draw(longest_of), '.', 'color', [0.6 0.6 0.6], 'markersize', 5);
hold on;
plot(centre, draw(p99_of), '-', 'color', [0.85 0.33 0.10], 'linewidth', 1.5);
plot(centre, draw(median_of), '-', 'color', [0 0.30 0.70], 'linewidth', 1.5);
hold off;
if logarithmic
  set(gca, 'yscale', 'log', 'ylim', [low / 2, high * 2]);
else
  margin = 0.1 * (high - low) + 0.05 * max(abs(high), 1e-9);
  set(gca, 'ylim', [low - margin, high + margin]);
end
set(gca, 'xlim', span, 'fontsize', 9);
grid on;
ylabel(quantity, 'fontsize', 9);
if last_row
  xlabel('session time (s)', 'fontsize', 9);
end
title(sprintf('%s:  median %s,  99%%: %s,  99.9%%: %s,  longest %s', name, value_text(figures(1)), ...
              value_text(figures(2)), value_text(figures(3)), value_text(figures(4))), ...
      'fontsize', 10, 'interpreter', 'none');
end

% The median, 99th percentile and longest of the values in each of
% `count` equal stretches of the session, NaN where a stretch has none;
% `t` increases, so each stretch's calls lie together.
function [centre, median_of, p99_of, longest_of, progress] = per_stretch(t, values, span, count, progress, what)
width = (span(2) - span(1)) / count;
centre = span(1) + ((1:count)' - 0.5) * width;
median_of = NaN(count, 1);
p99_of = NaN(count, 1);
longest_of = NaN(count, 1);
if isempty(t)
  return;
end
stretch = min(count, floor((t - span(1)) / width) + 1);
last = cumsum(accumarray(stretch(:), 1, [count 1]));
first = [1; last(1:end - 1) + 1];
for s = find(last >= first)'
  if mod(s, 25) == 0
    progress = kivtrace_progress(progress, '%s, %.0f %% of the session', what, 100 * s / count);
  end
  v = values(first(s):last(s));
  figures = rank_of(v, [0.5 0.99]);
  median_of(s) = figures(1);
  p99_of(s) = figures(2);
  longest_of(s) = max(v);
end
end

% For each fraction p, the smallest of the values that a fraction p of
% them do not exceed (nearest rank, as kivtrace('summary') gives them);
% NaN for none. Octave finds each without sorting them all.
function figures = rank_of(values, p)
figures = NaN(size(p));
n = numel(values);
if n == 0
  return;
end
ranks = max(1, ceil(p * n));
if exist('nth_element', 'builtin')
  for k = 1:numel(p)
    figures(k) = nth_element(values(:), ranks(k));
  end
else
  sorted = sort(values(:));
  figures = sorted(ranks)';
end
end

% A log scale shows no zero.
function v = positive(v)
v(v <= 0) = NaN;
end

function text_value = value_text(value)
text_value = sprintf('%.4g', value);
end

function heading(words, height)
axes('position', [0 1 - 40 / height 1 30 / height], 'visible', 'off');
text(0.5, 0.5, words, 'horizontalalignment', 'center', 'fontsize', 11, 'interpreter', 'none');
end

function name = png_name(name)
name = kivtrace_file_name(name, 'the PNG file');
[folder, ~, extension] = fileparts(name);
if ~strcmpi(extension, '.png')
  error('kiv:kivtrace:notPng', 'kivtrace: %s is no PNG file name: the name must end in .png.', name);
end
if ~isempty(folder) && ~exist(folder, 'dir')
  error('kiv:kivtrace:cannotWrite', 'kivtrace: cannot write %s: there is no folder %s.', name, folder);
end
end

function save_png(figure_handle, png_file)
% Printing warns about optional converters (Ghostscript) it does not need here.
previous = warning('off', 'all');
options = png_options();
try
  print(figure_handle, png_file, options{:});
catch failure
  warning(previous);
  close(figure_handle);
  error('kiv:kivtrace:cannotWrite', 'kivtrace: cannot write %s: %s', png_file, failure.message);
end
warning(previous);
close(figure_handle);
end

% Octave without a display draws with gnuplot, which needs none.
function use_offscreen_toolkit()
if exist('OCTAVE_VERSION', 'builtin') && isempty(getenv('DISPLAY')) && ...
    any(strcmp(available_graphics_toolkits(), 'gnuplot'))
  warning('off', 'Octave:gnuplot-graphics');
  graphics_toolkit('gnuplot');
end
end

% Octave's gnuplot toolkit writes PNG through gnuplot's own cairo terminal,
% which needs no Ghostscript, at the figure's size.
function options = png_options()
if exist('OCTAVE_VERSION', 'builtin') && strcmp(graphics_toolkit(), 'gnuplot')
  options = {'-dpngcairo'};
else
  options = {'-dpng', '-r0'};
end
end

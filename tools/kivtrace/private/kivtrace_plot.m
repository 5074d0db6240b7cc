function kivtrace_plot(varargin)
% kivtrace('plot', LOG) and kivtrace('plot', LOG, PNG_FILE): the intervals
% between the calls of each operation called in a loop over the session's
% time, and the histogram of the durations beside (see kivtrace's help).
log = kivtrace_given(varargin, 2);
png_file = '';
if nargin == 2
  png_file = kivtrace_file_name(varargin{2}, 'The PNG file');
  folder = fileparts(png_file);
  if ~isempty(folder) && ~exist(folder, 'dir')
    error('kiv:kivtrace:cannotWrite', 'Cannot write %s: there is no folder %s.', png_file, folder);
  end
end
[looped, rows] = kivtrace_loops(log, 10);
colours = lines(max(1, numel(looped)));

if isempty(png_file)
  figure_handle = figure('position', [100 100 1100 450]);
else
  use_offscreen_toolkit();
  figure_handle = figure('visible', 'off', 'position', [100 100 1100 450]);
end
time = log.calls.time;

axes('position', [0.07 0.13 0.55 0.78]);
for k = 1:numel(looped)
  t = time(rows{k});
  semilogy(t(2:end), 1e3 * diff(t), '.', 'color', colours(k, :), 'markersize', 8);
  hold on;
end
if ~isempty(looped)
  legend(log.names(looped), 'location', 'northeast', 'interpreter', 'none');
end
xlabel('session time (s)');
ylabel('interval between calls (ms)');
title('Intervals between the calls of each operation called in a loop');

% The durations of the operations called in a loop, each in its colour,
% and of all the others together, in black.
axes('position', [0.70 0.13 0.27 0.78]);
others = true(size(time));
groups = rows;
for k = 1:numel(rows)
  others(rows{k}) = false;
end
groups{end + 1} = find(others);
group_colours = [colours(1:numel(looped), :); 0 0 0];
microseconds = 1e6 * log.calls.duration(log.calls.duration > 0);
if isempty(microseconds)
  edges = [-1 0];
else
  edges = floor(10 * log10(min(microseconds))) / 10 : 0.1 : ceil(10 * log10(max(microseconds))) / 10 + 0.1;
end
most = 1;
for k = 1:numel(groups)
  d = 1e6 * log.calls.duration(groups{k});
  counts = reshape(histc(log10(d(d > 0)), edges), 1, []);
  if isempty(counts)
    continue;
  end
  most = max([most counts]);
  counts(counts == 0) = NaN;  % nothing to show on a log scale
  stairs(10 .^ edges, counts, 'color', group_colours(k, :), 'linewidth', 1.5);
  hold on;
end
set(gca, 'xscale', 'log', 'yscale', 'log', 'ylim', [0.5 2 * most]);  % a single call shows too
xlabel('duration (us)');
ylabel('calls');
title('Durations (black: the other operations)');

if ~isempty(png_file)
  % Printing warns about optional converters (Ghostscript) it does not need here.
  previous = warning('off', 'all');
  options = png_options();
  try
    print(figure_handle, png_file, options{:});
  catch failure
    warning(previous);
    close(figure_handle);
    error('kiv:kivtrace:cannotWrite', 'Cannot write %s: %s', png_file, failure.message);
  end
  warning(previous);
  close(figure_handle);
end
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

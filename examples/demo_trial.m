function trial = demo_trial (png_file, fixation_half)
%DEMO_TRIAL One fixation trial on the acquisition board, with a log and a figure.
%   DEMO_TRIAL runs a fixation trial: the subject fixates a central window,
%   holds it for 300 ms, then makes a saccade into a target window to the
%   right. It uses every kind of call the toolbox has and prints a short log.
%   DEMO_TRIAL(PNG_FILE) also saves a figure (the eye path with the windows
%   drawn, and one block of raw traces) as PNG_FILE when the host can draw.
%   DEMO_TRIAL(PNG_FILE, FIXATION_HALF) makes the fixation window 2 x
%   FIXATION_HALF degrees wide and high (default 2: 4 x 4 deg); PNG_FILE ''
%   saves no figure.
%   TRIAL = DEMO_TRIAL(...) returns the trial's outcome, as FIXATION_TRIAL
%   gives it; the trial's logic is in FIXATION_TRIAL, and test_demo_trial
%   checks it with scripted gazes (kivsim).
%
%   With the simulated board the trial always runs the same way: the
%   simulated gaze rests on the centre for 800 ms, then jumps to (8, 0).
%   Run it from Octave or MATLAB with this file's folder, which holds the
%   MEX files too, on the path, e.g.
%     demo_trial ('demo_trial.png')

  if nargin < 1
    png_file = '';
  end
  if nargin < 2
    fixation_half = 2;
  end

  % Board: 6 channels asked for (eye x, eye y and four analog inputs), no
  % noise yet. The count printed is the board's own: kivgetlevel gives two
  % levels fewer than its channels, and reads no samples, so the board
  % clock does not move.
  kivinit (0, 6);
  kivsetnoise (0);
  report ('board open, %d channels', numel (kivgetlevel ()) + 2);

  % Windows, one per column: centre x, centre y, half-width, half-height, code.
  windows = [0 0 fixation_half fixation_half 10; 8 0 2 2 20]';
  kivsetwindow (2, windows, 0, 1, 1);
  if fixation_half == 2
    sizes = '4 x 4 deg';
  else
    sizes = sprintf ('%g x %g and 4 x 4 deg', 2 * fixation_half, 2 * fixation_half);
  end
  report ('windows set: fixation at (0, 0), target at (8, 0), %s', sizes);

  % Eye, not mouse; zero the offset so the eye reads (0, 0) where it rests now.
  kivusemouse (0);
  record = kivzero ();
  report ('offset zeroed: offset (%.2f, %.2f) deg, eye (%.2f, %.2f) deg', record + 0);
  record = kivoffset (0.25, -0.25);
  report ('offset shifted by (0.25, -0.25): eye now reads (%.2f, %.2f) deg', record(3:4));
  record = kivoffset (-0.25, 0.25);

  % Outputs: clear the word, raise the trial line, set the analog level.
  kivword (0);
  kivbit (0, 1);
  kivanalogout (2.5);
  report ('trial line (bit 0) up, analog out 2.5 V');

  % The trial itself: fixate, hold 300 ms, saccade; 2 s at most.
  this_trial = fixation_trial (300, 2000, @report);
  eye_path = this_trial.eye_path;
  status = QMStat ();
  report ('status after the last check: window %d, code %d, %d ms in window, %d checks', ...
          status([1 2 3 7]));

  % One block of raw samples and the channel levels, with noise switched on.
  kivsetnoise (1);
  noise = kivgetnoise ();
  trace = kivgettrace ();
  levels = kivgetlevel ();
  report ('noise on (switch %d, SD %.3f V); block of %d x %d samples; levels %s V', ...
          noise(1), noise(2), size (trace, 1), size (trace, 2), mat2str (levels', 3));

  % Back to rest and close.
  kivbit (0, 0);
  kivanalogout (0);
  result = kivclose ();
  if strcmp (this_trial.outcome, 'completed')
    report ('trial completed; board closed (result %d)', result);
  else
    report ('trial aborted: %s; board closed (result %d)', this_trial.reason, result);
  end

  if ~isempty (png_file)
    save_figure (png_file, eye_path, windows, trace);
  end
  if nargout > 0
    trial = this_trial;
  end
end

function report (template, varargin)
  fprintf (['  ' template '\n'], varargin{:});
end

function save_figure (png_file, eye_path, windows, trace)
  if exist ('OCTAVE_VERSION', 'builtin')
    toolkits = available_graphics_toolkits ();
    if ~any (strcmp (toolkits, 'gnuplot')) && ~any (strcmp (toolkits, 'qt'))
      fprintf ('  no graphics toolkit: figure not saved\n');
      return;
    end
    if any (strcmp (toolkits, 'gnuplot')) && isempty (getenv ('DISPLAY'))
      warning ('off', 'Octave:gnuplot-graphics');
      graphics_toolkit ('gnuplot');
    end
  end
  figure_handle = figure ('visible', 'off', 'position', [100 100 1000 420]);
  axes ('position', [0.07 0.16 0.36 0.70]);
  plot (eye_path(1, :), eye_path(2, :), 'b.-');
  hold on;
  % Window 1 is the fixation window, window 2 the target.
  window_colours = {'r', [0 0.6 0]};
  for w = 1:size (windows, 2)
    x = windows(1, w); y = windows(2, w); hw = windows(3, w); hh = windows(4, w);
    plot ([x-hw x+hw x+hw x-hw x-hw], [y-hh y-hh y+hh y+hh y-hh], '-', ...
          'color', window_colours{w}, 'linewidth', 2);
  end
  legend ({'eye path', 'fixation window', 'target window'}, 'location', 'northwest');
  axis ([-4 12 -6 6]);
  xlabel ('x (deg)');
  ylabel ('y (deg)');
  title ('Eye path and windows');
  axes ('position', [0.53 0.16 0.44 0.70]);
  shown = 1:400;  % the first 400 ms of the block, one sample per ms
  plot (shown - 1, trace(shown, 3:end));
  channel_names = arrayfun (@(k) sprintf ('channel %d', k), 3:size (trace, 2), 'UniformOutput', false);
  legend (channel_names, 'location', 'northeast');
  xlabel ('time (ms)');
  ylabel ('volts');
  title (sprintf ('Raw traces, channels 3 to %d (first 400 ms of a block)', size (trace, 2)));
  % Printing warns about optional converters (Ghostscript) it does not need here.
  previous = warning ('off', 'all');
  options = png_options ();
  print (figure_handle, png_file, options{:});
  warning (previous);
  close (figure_handle);
  fprintf ('  figure saved to %s\n', png_file);
end

function options = png_options ()
  % Octave's gnuplot toolkit writes PNG through gnuplot's own cairo
  % terminal, which needs no Ghostscript, at the figure's size.
  if exist ('OCTAVE_VERSION', 'builtin') && strcmp (graphics_toolkit (), 'gnuplot')
    options = {'-dpngcairo'};
  else
    options = {'-dpng', '-r0'};
  end
end

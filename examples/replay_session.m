function result = replay_session ()
%REPLAY_SESSION Record the demo trial through kivtrace, then run it again from the recording.
%   REPLAY_SESSION shows a recorded session run again at a desk, call for
%   call, on the simulated board:
%     1. It lays out a lab's folder in the temporary folder (the MEX files,
%        with the simulated board renamed as the real library and the
%        kivtrace proxy in its place) and runs the demo trial there, in a
%        process of its own, with a scripted gaze: fixation, then a saccade
%        into the target. The proxy writes the session's log.
%     2. Here, on a fresh simulated board whose own gaze rests far from
%        both windows, kivsim('replay', LOG_FILE) makes the board answer
%        from that log, and the demo trial runs again: its printed events
%        are the recorded session's, line for line.
%     3. The trial runs once more with a larger fixation window, and the
%        first difference that kivsim('replayed') reports is printed: the
%        Set_Window call, at its place in the session.
%   The lab's folder, with the log, stays in the temporary folder.
%   RESULT = REPLAY_SESSION returns a struct: log (the log file), same
%   (true when the replayed events equal the recorded ones line for line),
%   recorded and replayed (the two runs' printed lines), and report (what
%   kivsim('replayed') gave for the run with the larger window).
%
%   Run it from MATLAB or Octave with the folder of the MEX files (which
%   holds trace/, the proxy) on the path:
%     replay_session
%
%   See also kivsim, kivtrace, demo_trial, fixation_trial.

  here = fileparts (which ('kivinit'));
  lab = tempname ();
  log_file = fullfile (lab, 'session.log');
  make_lab (here, lab);

  % 1. The session on the "rig": the fixation is held, then a saccade
  % lands in the target at 430 ms.
  gaze = '[0 0 0; 400 0 0; 440 8 0]';
  recorded = run_elsewhere (lab, log_file, ...
    ['kivsim(''reset''); kivsim(''gaze'', ' gaze '); demo_trial();']);
  fprintf ('Recorded through kivtrace in %s:\n', lab);
  fprintf ('%s\n', recorded{:});

  % 2. The same trial here, answered from the log.
  kivsim ('reset');
  kivsim ('gaze', -9, 9);
  kivsim ('replay', log_file);
  replayed = printed_lines (evalc ('demo_trial ();'));
  report = kivsim ('replayed');
  same = isequal (replayed, recorded);
  if same && ~report.diverged
    verdict = 'the same events line for line, no call differed.';
  else
    verdict = 'the events differ.';
  end
  fprintf ('\nReplayed here from the log, the board''s own gaze at (-9, 9): %d calls, %s\n', ...
           report.calls, verdict);

  % 3. A change to the experiment code: a larger fixation window.
  kivsim ('reset');
  kivsim ('replay', log_file);
  evalc ('demo_trial ('''', 3);');
  report = kivsim ('replayed');
  kivsim ('replay', 'off');
  if report.diverged
    fprintf ('With a fixation window of 6 x 6 deg the session first differs at call %d:\n', report.first.index);
    fprintf ('  recorded  %s\n  made      %s\n', report.first.recorded, report.first.made);
  else
    fprintf ('With a fixation window of 6 x 6 deg no call differs.\n');
  end

  if nargout > 0
    result = struct ('log', log_file, 'same', same, 'recorded', {recorded}, 'replayed', {replayed}, ...
                     'report', report);
  end
end

% A lab's folder: a copy of the MEX folder with the simulated board as the
% real library and the proxy in KivControl's place.
function make_lab (here, lab)
  if ispc ()
    library = 'KivControl.dll';
    real = 'KivControl-real.dll';
  else
    library = 'libKivControl.so';
    real = 'libKivControl-real.so';
  end
  mkdir (lab);
  files = dir (here);
  for k = 1:numel (files)
    if ~files(k).isdir
      copyfile (fullfile (here, files(k).name), lab);
    end
  end
  movefile (fullfile (lab, library), fullfile (lab, real));
  copyfile (fullfile (here, 'trace', library), fullfile (lab, library));
end

% Runs `code` in a new MATLAB or Octave process with `lab` first on the
% path and the examples' folder last, logging to `log_file`; its printed lines. The process starts in
% `lab`, so that MEX files in the folder this runs from cannot shadow the
% lab's (the current folder comes first on the path).
function lines = run_elsewhere (lab, log_file, code)
  examples = fileparts (mfilename ('fullpath'));
  script = sprintf ('cd(''%s''); addpath(''%s''); addpath(''%s'', ''-end''); %s', lab, lab, examples, code);
  if exist ('OCTAVE_VERSION', 'builtin')
    program = fullfile (OCTAVE_HOME (), 'bin', 'octave-cli');
    command = sprintf ('"%s" --no-gui --norc --no-history --quiet --eval "%s"', program, script);
  else
    command = sprintf ('"%s" -batch "%s"', fullfile (matlabroot (), 'bin', 'matlab'), script);
  end
  previous = getenv ('KIVTRACE_LOG');
  setenv ('KIVTRACE_LOG', log_file);
  [status, output] = system (command);
  setenv ('KIVTRACE_LOG', previous);
  if status ~= 0
    error ('replay_session: the recording run failed:\n%s', output);
  end
  lines = printed_lines (output);
end

% The demo's event lines, each printed with two leading spaces.
function lines = printed_lines (text)
  lines = regexp (text, '\n', 'split');
  lines = lines(strncmp (lines, '  ', 2));
  lines = lines(:);
end

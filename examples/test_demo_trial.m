function test_demo_trial ()
%TEST_DEMO_TRIAL Checks the demo trial's logic with scripted gazes, without the rig.
%   TEST_DEMO_TRIAL runs demo_trial on the simulated board three times,
%   each time with the eye following a scripted path (kivsim('gaze', path),
%   rows [t x y], t in ms of the board clock, which kivinit sets to 0 and
%   each position read moves on by 10 ms). What the trial did is read back
%   from the board: the calls it made (kivsim('journal')) and the outputs
%   it left (kivsim('outputs')).
%     - The fixation breaks at 200 ms, before the 300 ms hold: the trial is
%       broken off, no target and no reward pulse.
%     - The fixation is held, then a saccade lands in the target at 430 ms:
%       exactly one reward, 'Pulse(2, 50)', right after that position read.
%     - The saccade goes to (0, 6) and misses the target: the trial times
%       out at 2000 ms with the target shown and no reward.
%   It raises an error at the first check that fails, and prints
%   'test_demo_trial: passed' when all pass. Run it with the MEX folder on
%   the path, in MATLAB or Octave:
%     addpath('<the folder of the MEX files>'); test_demo_trial
%
%   See also demo_trial, fixation_trial, kivsim.

  % A fixation from 0 ms that breaks at 200 ms: the eye jumps to (5, -5),
  % outside both windows.
  trial = scripted_trial ([0 0 0; 199 0 0; 200 5 -5]);
  expect (strcmp (trial.outcome, 'broken'), 'broken fixation: outcome %s', trial.outcome);
  expect (trial.time_ms == 200, 'broken fixation: ended at %d ms, not 200', trial.time_ms);
  expect (count_calls ('Pulse(2, 50)') == 0, 'broken fixation: a reward pulse went out');
  expect (count_calls ('Pulse(1, 10)') == 0, 'broken fixation: the target went on');
  expect (polls_before ('Kiv_Clear()') == 20, 'broken fixation: %d position reads, not 20', ...
          polls_before ('Kiv_Clear()'));
  expect (count_events ('pulse bit 2 for 50 ms') == 0, 'broken fixation: the outputs show a reward');

  % Held from 10 ms (target on at 310 ms), saccade from 400 ms to (8, 0)
  % at 440 ms: the eye is in the target (6 ... 10 deg) from 430 ms.
  trial = scripted_trial ([0 0 0; 400 0 0; 440 8 0]);
  expect (strcmp (trial.outcome, 'completed'), 'saccade to the target: outcome %s', trial.outcome);
  expect (count_calls ('Pulse(2, 50)') == 1, 'saccade to the target: %d reward pulses, not 1', ...
          count_calls ('Pulse(2, 50)'));
  expect (count_calls ('Pulse(1, 10)') == 1, 'saccade to the target: target on %d times', ...
          count_calls ('Pulse(1, 10)'));
  expect (polls_before ('Pulse(1, 10)') == 31, 'saccade to the target: target on after %d reads, not 31', ...
          polls_before ('Pulse(1, 10)'));
  expect (polls_before ('Pulse(2, 50)') == 43, 'saccade to the target: reward after %d reads, not 43', ...
          polls_before ('Pulse(2, 50)'));
  expect (count_events ('pulse bit 2 for 50 ms') == 1, 'saccade to the target: the outputs show no single reward');
  out = kivsim ('outputs');
  expect (out.word == 0 && out.analog == 0, 'saccade to the target: outputs not back at rest');

  % The saccade goes up to (0, 6): it misses the target and the trial runs
  % to its 2000 ms limit.
  trial = scripted_trial ([0 0 0; 400 0 0; 440 0 6]);
  expect (strcmp (trial.outcome, 'timeout'), 'missed target: outcome %s', trial.outcome);
  expect (trial.time_ms == 2000, 'missed target: ended at %d ms, not 2000', trial.time_ms);
  expect (count_calls ('Pulse(2, 50)') == 0, 'missed target: a reward pulse went out');
  expect (count_calls ('Pulse(1, 10)') == 1, 'missed target: target on %d times', count_calls ('Pulse(1, 10)'));
  expect (polls_before ('Kiv_Clear()') == 200, 'missed target: %d position reads, not 200', ...
          polls_before ('Kiv_Clear()'));
  expect (count_events ('pulse bit 2 for 50 ms') == 0, 'missed target: the outputs show a reward');

  kivsim ('reset');
  fprintf ('test_demo_trial: passed\n');
end

function trial = scripted_trial (path)
  % The demo trial from power-on with the eye on `path`; its log is kept quiet.
  kivsim ('reset');
  kivsim ('gaze', path);
  trial = [];
  evalc ('trial = demo_trial ();');
end

function n = count_calls (call)
  % How often `call` is in the journal.
  n = sum (strcmp (kivsim ('journal'), call));
end

function n = polls_before (call)
  % Position reads (get_Eye) in the journal before the first `call`.
  calls = kivsim ('journal');
  first = find (strcmp (calls, call), 1);
  if isempty (first)
    n = -1;
  else
    n = sum (strcmp (calls(1:first - 1), 'get_Eye(area)'));
  end
end

function n = count_events (event)
  % How often `event` is in the board's output log.
  out = kivsim ('outputs');
  n = sum (strcmp (out.log, event));
end

function expect (condition, varargin)
  if ~condition
    error ('test_demo_trial:failed', ['test_demo_trial: ' varargin{1}], varargin{2:end});
  end
end

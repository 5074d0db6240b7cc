function trial = fixation_trial (hold_ms, timeout_ms, report)
%FIXATION_TRIAL The fixation trial's logic: fixate, hold, saccade, reward.
%   TRIAL = FIXATION_TRIAL(HOLD_MS, TIMEOUT_MS, REPORT) runs one trial on an
%   open board whose windows are set: window 1 is the fixation window,
%   window 2 the target. Every 10 ms it reads the position (kivgetposition)
%   and runs the check (kivrun), then reads the window and the time in it
%   (QMStat). Once the eye is in the fixation window and has stayed there
%   HOLD_MS ms, the target goes on (kivpulse(1, 10)); when the eye then
%   lands in the target, the reward goes out (kivpulse(2, 50)) and the
%   trial ends. Leaving the fixation window while holding ends it too; so
%   does TIMEOUT_MS ms without a reward.
%
%   REPORT, a function called like fprintf without its file argument,
%   receives one line per event; omit it for a silent trial.
%
%   TRIAL is a struct:
%     outcome   'completed' (rewarded), 'broken' (fixation left while
%               holding) or 'timeout'
%     reason    why the trial was aborted, e.g. 'no saccade into the
%               target within 2000 ms'; '' when it was completed
%     time_ms   the time of the last check
%     eye_path  2 x N, the positions read, one column per 10 ms
%
%   Run on the simulated board with a scripted gaze (kivsim), the trial
%   can be checked without the rig: see test_demo_trial.
%
%   See also demo_trial, test_demo_trial, kivsim.

  if nargin < 3
    report = @(varargin) [];
  end

  kivreset (0);
  eye_path = zeros (2, 0);
  phase = 'acquire';
  outcome = 'timeout';
  reason = '';
  t = 0;
  for t = 10:10:timeout_ms
    eye_path(:, end + 1) = kivgetposition ();
    kivrun (t);
    in_window = QMStat (0);
    time_in = QMStat (2);
    switch phase
      case 'acquire'
        if in_window == 1
          report ('t = %4d ms  fixation acquired at (%.2f, %.2f)', t, eye_path(:, end));
          phase = 'hold';
        end
      case 'hold'
        if in_window ~= 1
          report ('t = %4d ms  fixation broken', t);
          outcome = 'broken';
          reason = sprintf ('fixation broken at %d ms, before the %d ms hold', t, hold_ms);
          break;
        elseif time_in >= hold_ms
          report ('t = %4d ms  fixation held %d ms: target on', t, time_in);
          kivpulse (1, 10);
          phase = 'saccade';
        end
      case 'saccade'
        if in_window == 2
          report ('t = %4d ms  saccade landed in the target at (%.2f, %.2f): reward', t, eye_path(:, end));
          kivpulse (2, 50);
          outcome = 'completed';
          break;
        end
    end
  end
  if strcmp (outcome, 'timeout')
    reason = timeout_reason (phase, hold_ms, timeout_ms);
  end
  trial = struct ('outcome', outcome, 'reason', reason, 'time_ms', t, 'eye_path', eye_path);
end

function reason = timeout_reason (phase, hold_ms, timeout_ms)
  % What the trial was still waiting for when its time ran out.
  switch phase
    case 'acquire'
      reason = sprintf ('no fixation within %d ms', timeout_ms);
    case 'hold'
      reason = sprintf ('fixation not held %d ms within %d ms', hold_ms, timeout_ms);
    otherwise
      reason = sprintf ('no saccade into the target within %d ms', timeout_ms);
  end
end

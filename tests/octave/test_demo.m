% The demo trial runs to its end on the simulated board and draws its figure.
1;

%!test
%! png = [tempname() ".png"];
%! unwind_protect
%!   log = evalc ("demo_trial (png)");
%!   assert (! isempty (strfind (log, "fixation acquired")));
%!   assert (! isempty (strfind (log, "saccade landed in the target")));
%!   assert (! isempty (strfind (log, "trial completed; board closed (result 0)")));
%!   info = dir (png);
%!   assert (numel (info), 1);
%!   assert (info.bytes > 1000);
%!   fid = fopen (png, "rb");
%!   magic = fread (fid, 8, "uint8=>uint8")';
%!   fclose (fid);
%!   assert (magic, uint8 ([137 80 78 71 13 10 26 10]));
%! unwind_protect_cleanup
%!   if exist (png, "file")
%!     delete (png);
%!   end
%! end_unwind_protect

%!test
%! % The channel count printed is the one the board holds: here a kivinit
%! % that stands in for a board giving 8 channels whatever is asked for.
%! stand_in = tempname ();
%! mkdir (stand_in);
%! fid = fopen (fullfile (stand_in, "kivinit.m"), "w");
%! fprintf (fid, "function kivinit (board, channels)\n  kivsim ('channels', 8);\nend\n");
%! fclose (fid);
%! addpath (stand_in);
%! unwind_protect
%!   kivsim ("reset");
%!   log = evalc ("demo_trial ()");
%!   assert (! isempty (strfind (log, "board open, 8 channels")), log);
%!   assert (! isempty (regexp (log, "block of 1024 x 8 samples; levels \\[[^]]*\\] V", "once")), log);
%! unwind_protect_cleanup
%!   rmpath (stand_in);
%!   clear kivinit;
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (stand_in, "s");
%!   kivsim ("reset");
%! end_unwind_protect
%! assert (exist ("kivinit"), 3);

%!test
%! % An aborted trial says why. Columns: the scripted gaze (rows [t x y];
%! % the demo zeroes the offset where the eye is at 0 ms), the trial's run
%! % (the demo, or the trial alone with a hold and a time limit), the reason.
%! cases = {[0 0 0; 199 0 0; 200 5 -5], "demo", "fixation broken at 200 ms, before the 300 ms hold";
%!          [0 0 0; 400 0 0; 440 0 6], "demo", "no saccade into the target within 2000 ms";
%!          [0 0 0; 1 5 -5], "demo", "no fixation within 2000 ms";
%!          [0 0 0], [300 200], "fixation not held 300 ms within 200 ms"};
%! for k = 1:rows (cases)
%!   [gaze, run, reason] = cases{k, :};
%!   kivsim ("reset");
%!   kivsim ("gaze", gaze);
%!   if (ischar (run))
%!     log = evalc ("trial = demo_trial ();");
%!     last = strtrim (strsplit (strtrim (log), "\n"){end});
%!     assert (last, ["trial aborted: " reason "; board closed (result 0)"]);
%!   else
%!     kivinit (0, 6);
%!     kivsetwindow (2, [0 0 2 2 10; 8 0 2 2 20]', 0, 1, 1);
%!     trial = fixation_trial (run(1), run(2));
%!   end
%!   assert (trial.reason, reason);
%! end
%! kivsim ("reset");
%! evalc ("trial = demo_trial ();");
%! assert ([trial.outcome "|" trial.reason], "completed|");

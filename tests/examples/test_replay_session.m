% The replay example, run as a user runs it from the MEX folder: the demo
% trial recorded through the kivtrace proxy in a process of its own, then
% replayed here on a board whose own gaze would fail the trial.
1;

%!test
%! printed = evalc ("result = replay_session ();");
%! % The recorded run completed the trial: the saccade landed, the reward went out.
%! assert (any (strncmp (result.recorded, "  t =  430 ms  saccade landed in the target", 43)), printed);
%! assert (result.same, true);
%! assert (result.replayed, result.recorded);
%! assert (numel (result.recorded) >= 10);
%! % The log holds every call of the session, read back as kivtrace('read') reads it.
%! LOG = kivtrace ("read", result.log);
%! assert (numel (LOG.calls.operation), numel (kivsim ("journal")));
%! % The larger window: the third call, Set_Window, is the first difference.
%! report = result.report;
%! assert (report.diverged, true);
%! assert (report.first.index, 4);
%! assert (report.first.recorded, "Set_Window(2, [0 0 2 2 10 8 0 2 2 20], 0, 1, 1)");
%! assert (report.first.made, "Set_Window(2, [0 0 3 3 10 8 0 2 2 20], 0, 1, 1)");
%! assert (! isempty (strfind (printed, "recorded  Set_Window(2, [0 0 2 2 10 8 0 2 2 20], 0, 1, 1)")), printed);
%! assert (! isempty (strfind (printed, "the same events line for line")), printed);
%! confirm_recursive_rmdir (false, "local");
%! rmdir (fileparts (result.log), "s");

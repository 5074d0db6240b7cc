% With kivtrace in place, `clear all` between calls, as scripts that begin
% with it do and as a lab reloads MEX files: the session stays one log,
% in $KIVTRACE_LOG or in this process's default log, with every call, and
% it replays without a difference; and the real library unloads with the
% proxy, so its state does not survive a clear, as it does not without the
% proxy. `clear all` clears these tests' own functions too: the code is
% inline.

%!test
%! % A named log: every call of the three loads, in order, in that file.
%! named = getenv ("KIVTRACE_LOG");
%! folder = tempname ();
%! mkdir (folder);
%! file = fullfile (folder, "clear.log");
%! unwind_protect
%!   evalin ("base", "clear all");  % the proxy of the tests before unloads
%!   setenv ("KIVTRACE_LOG", file);
%!   evalin ("base", "kivrun (1); kivword (3); clear all; kivrun (2); kivword (4); clear all; kivrun (3); clear all");
%!   LOG = kivtrace ("read", file);
%!   called = LOG.names(LOG.calls.operation);
%!   assert (called(:), {"Check"; "DO_Word"; "Check"; "DO_Word"; "Check"});
%!   assert (LOG.Check.arguments(:), [1; 2; 3]);
%!   assert (LOG.DO_Word.arguments(:), [3; 4]);
%!   files = dir (folder);
%!   assert (sort ({files(! [files.isdir]).name}), {"clear.log", "clear.log.blocks"});
%! unwind_protect_cleanup
%!   setenv ("KIVTRACE_LOG", named);
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (folder, "s");
%! end_unwind_protect

%!test
%! % The board opened, then cleared: a fresh real library finds it closed.
%! evalin ("base", "kivinit (0, 4); clear all; kiv_closed_after_clear = kivclose ();");
%! assert (evalin ("base", "kiv_closed_after_clear"), -1);
%! evalin ("base", "clear kiv_closed_after_clear");

%!test
%! % The default log: one file for the process across the clears, with
%! % every call, which replays without a difference.
%! named = getenv ("KIVTRACE_LOG");
%! temporary = getenv ("TMPDIR");
%! folder = tempname ();
%! mkdir (folder);
%! unwind_protect
%!   evalin ("base", "clear all");
%!   setenv ("KIVTRACE_LOG", "");
%!   setenv ("TMPDIR", folder);
%!   script = "kivrun (1); kivword (3); clear all; kivrun (2); kivword (4); clear all; kivrun (3); clear all";
%!   evalin ("base", script);
%!   logs = dir (fullfile (folder, sprintf ("kivtrace-*-%d*.log", getpid ())));
%!   assert (numel (logs), 1);
%!   % A copy of the session as it was, to replay while the proxy logs on.
%!   copies = fullfile (folder, "copy");
%!   mkdir (copies);
%!   copyfile (fullfile (folder, [logs.name "*"]), copies);
%!   file = fullfile (copies, logs.name);
%!   LOG = kivtrace ("read", file);
%!   called = LOG.names(LOG.calls.operation);
%!   assert (called(:), {"Check"; "DO_Word"; "Check"; "DO_Word"; "Check"});
%!   assert (LOG.Check.arguments(:), [1; 2; 3]);
%!   evalin ("base", ["kivsim ('replay', '" file "'); " script]);
%!   R = kivsim ("replayed");
%!   kivsim ("replay", "off");
%!   assert ([R.calls R.remaining R.diverged R.ended], [5 0 0 0]);
%! unwind_protect_cleanup
%!   evalin ("base", "clear all");
%!   setenv ("KIVTRACE_LOG", named);
%!   setenv ("TMPDIR", temporary);
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (folder, "s");
%! end_unwind_protect

% kivtrace('status') and kivtrace with no inputs, in Octave, from the
% folder of the functions on the path: with kivtrace in place (a real
% library beside the proxy there) the proxy reports its log; without it
% the simulated board is named and nothing is recorded. Before any call
% nothing is loaded, and asking loads nothing. `clear all` clears these
% tests' own functions too: the code is inline.

%!test
%! folder = canonicalize_file_name (fileparts (which ("kivinit")));
%! proxied = exist (fullfile (folder, "libKivControl-real.so"), "file") == 2;
%! evalin ("base", "clear all");
%! S = kivtrace ("status");
%! assert ([S.loaded S.recording S.proxy], [false false false]);
%! assert (S.library, fullfile (folder, "libKivControl.so"));
%! assert (evalc ("kivtrace"), sprintf ("kivtrace: not recording: no KivControl is loaded yet; the functions will load %s\n", S.library));
%! S = kivtrace ("status");
%! assert (S.loaded, false);  % asking loaded nothing
%! kivinit (0, 4);
%! S = kivtrace ("status");
%! assert ([S.loaded S.proxy S.recording S.simulated], [true proxied proxied true]);
%! if (proxied)
%!   assert (S.library, fullfile (folder, "libKivControl-real.so"));
%!   assert (S.log, getenv ("KIVTRACE_LOG"));
%!   assert ([S.stopped S.refused], "");
%!   kivword (1);
%!   kivword (2);
%!   T = kivtrace ("status");
%!   assert (T.calls, S.calls + 2);
%!   assert (T.bytes > S.bytes && T.limit > T.bytes);
%!   printed = evalc ("kivtrace");
%!   expected = sprintf ("kivtrace: recording, %d calls (%.1f MB of %.1f MB) in %s\n  real library: %s (the simulated board)\n", ...
%!                       T.calls, T.bytes / 1e6, T.limit / 1e6, T.log, T.library);
%!   assert (printed, expected);
%! else
%!   assert (canonicalize_file_name (S.library), fullfile (folder, "libKivControl.so"));
%!   assert ([S.log S.stopped S.refused], "");
%!   assert ([S.calls S.bytes S.limit], [0 0 0]);
%!   assert (evalc ("kivtrace"), sprintf ("kivtrace: not recording: the functions use %s (the simulated board), not the kivtrace proxy\n", S.library));
%! endif
%! assert (evalc ("kivtrace ('status')"), evalc ("kivtrace"));  % no output asked: printed
%! assert (kivtrace (), kivtrace ("status"));
%! kivclose ();

%!test
%! % A KIVTRACE_LOG at its limit: not recording, and why.
%! folder = canonicalize_file_name (fileparts (which ("kivinit")));
%! proxied = exist (fullfile (folder, "libKivControl-real.so"), "file") == 2;
%! if (! proxied)
%!   return;
%! endif
%! named = getenv ("KIVTRACE_LOG");
%! limit = getenv ("KIVTRACE_LIMIT_MB");
%! logs = tempname ();
%! mkdir (logs);
%! unwind_protect
%!   evalin ("base", "clear all");
%!   setenv ("KIVTRACE_LOG", fullfile (logs, "small.log"));
%!   setenv ("KIVTRACE_LIMIT_MB", "0.01");
%!   kivinit (0, 4);
%!   for k = 1:2000
%!     kivword (k);
%!   endfor
%!   S = kivtrace ("status");
%!   assert ([S.proxy S.recording], [true false]);
%!   assert (! isempty (S.stopped));
%!   assert (S.calls < 2000);
%!   assert (evalc ("kivtrace"), sprintf ("kivtrace: not recording (%s)\n  real library: %s (the simulated board)\n", S.stopped, S.library));
%! unwind_protect_cleanup
%!   evalin ("base", "clear all");
%!   setenv ("KIVTRACE_LOG", named);
%!   setenv ("KIVTRACE_LIMIT_MB", limit);
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (logs, "s");
%! end_unwind_protect

%!test
%! % A KIVTRACE_LOG that cannot be the log: a default log, and which file was refused.
%! folder = canonicalize_file_name (fileparts (which ("kivinit")));
%! proxied = exist (fullfile (folder, "libKivControl-real.so"), "file") == 2;
%! if (! proxied)
%!   return;
%! endif
%! named = getenv ("KIVTRACE_LOG");
%! temporary = getenv ("TMPDIR");
%! logs = tempname ();
%! mkdir (logs);
%! unwind_protect
%!   evalin ("base", "clear all");
%!   setenv ("KIVTRACE_LOG", "/no/such/dir/x.log");
%!   setenv ("TMPDIR", logs);
%!   kivword (5);
%!   S = kivtrace ("status");
%!   assert (S.recording);
%!   assert (strncmp (S.log, fullfile (logs, "kivtrace-"), numel (fullfile (logs, "kivtrace-"))));
%!   assert (S.refused, "KIVTRACE_LOG /no/such/dir/x.log cannot be the log: No such file or directory");
%!   printed = evalc ("kivtrace");
%!   assert (numel (strfind (printed, "\n")), 2);  % two lines
%!   assert (! isempty (strfind (printed, [S.log " (" S.refused ")\n"])));
%! unwind_protect_cleanup
%!   evalin ("base", "clear all");
%!   setenv ("KIVTRACE_LOG", named);
%!   setenv ("TMPDIR", temporary);
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (logs, "s");
%! end_unwind_protect

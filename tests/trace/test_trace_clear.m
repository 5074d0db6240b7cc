% With kivtrace in place, `clear all` between calls, as scripts that begin
% with it do and as a lab reloads MEX files: every call is logged, to
% $KIVTRACE_LOG, or without it to new default logs each of which names
% the part before it; and the real library unloads with the proxy, so its
% state does not survive a clear, as it does not without the proxy. (No
% kivsim here: it holds the KivControl it found open, proxy or not.)
% `clear all` clears these tests' own functions too: the code is inline.

%!test
%! file = getenv ("KIVTRACE_LOG");
%! assert (! isempty (file), "run with KIVTRACE_LOG naming the log");
%! before = 0;
%! if (exist (file, "file"))
%!   before = numel (fileread (file));
%! endif
%! evalin ("base", "kivrun (1); kivword (3); clear all; kivrun (2); kivword (4); clear all; kivrun (3); clear all");
%! text = fileread (file)(before + 1:end);
%! assert (all (text != 0), "each part was cut to its length when it closed");
%! calls = regexp (text, '(?m)^ *\d+  (\S[^\n]*?) -> ([^\n]*?)  \[', "tokens");
%! calls = reshape ([calls{:}], 2, [])';
%! assert (calls(:, 1), {"Check(1)"; "DO_Word(3)"; "Check(2)"; "DO_Word(4)"; "Check(3)"});
%! assert (numel (strfind (text, "# kivtrace log, format 2")), 3);  % a part for each load
%! assert (numel (strfind (text, "# closed after")), 3);           % each one ended whole

%!test
%! % The board opened, then cleared: a fresh real library finds it closed.
%! evalin ("base", "kivinit (0, 4); clear all; kiv_closed_after_clear = kivclose ();");
%! assert (evalin ("base", "kiv_closed_after_clear"), -1);
%! evalin ("base", "clear kiv_closed_after_clear");

%!test
%! % Default logs: a new one for each load, naming the one before it.
%! named = getenv ("KIVTRACE_LOG");
%! temporary = getenv ("TMPDIR");
%! folder = tempname ();
%! mkdir (folder);
%! unwind_protect
%!   evalin ("base", "clear all");  % the proxy of the tests before unloads
%!   setenv ("KIVTRACE_LOG", "");
%!   setenv ("TMPDIR", folder);
%!   evalin ("base", "kivrun (1); clear all; kivrun (2); clear all; kivrun (3); clear all");
%!   logs = dir (fullfile (folder, sprintf ("kivtrace-*-%d*.log", getpid ())));
%!   assert (numel (logs), 3);
%!   % In the order of their calls, each part names the one before it.
%!   texts = cellfun (@(name) fileread (fullfile (folder, name)), {logs.name}, "UniformOutput", false);
%!   order = cellfun (@(text) str2double (regexp (text, 'Check\((\d)\)', "tokens", "once"){1}), texts);
%!   [~, order] = sort (order);
%!   texts = texts(order);
%!   names = {logs(order).name};
%!   assert (isempty (strfind (texts{1}, "# previous part")));
%!   for k = 2:3
%!     assert (! isempty (strfind (texts{k}, ["# previous part " fullfile(folder, names{k - 1}) "\n"])));
%!   endfor
%! unwind_protect_cleanup
%!   setenv ("KIVTRACE_LOG", named);
%!   setenv ("TMPDIR", temporary);
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (folder, "s");
%! end_unwind_protect

% kivtrace('read') and kivtrace('text') in Octave, through the built MEX
% files: logs the proxy wrote in format 2 (tests/logs), a binary log of
% format 3 (fuzz/log-corpus), the text of a log read back as the same
% log, a FIFO named as the blocks file, progress lines, and every message
% starting with "kivtrace: ".
1;

%!function folder = here ()
%!  folder = fileparts (file_in_loadpath ("test_kivtrace_reader.m"));
%!endfunction

%!function [file, folder] = binary_log ()
%!  % The binary seed of every operation, beside the blocks file it names.
%!  folder = tempname ();
%!  mkdir (folder);
%!  file = fullfile (folder, "every.log");
%!  copyfile (fullfile (here (), "..", "..", "fuzz", "log-corpus", "binary-every-operation"), file);
%!  blocks = fopen (fullfile (folder, "fuzz.log.blocks"), "w");
%!  fwrite (blocks, (0:32767) / 3, "double", 0, "ieee-le");
%!  fclose (blocks);
%!endfunction

%!test
%! % A log the proxy wrote in format 2, of two parts.
%! LOG = kivtrace ("read", fullfile (here (), "..", "logs", "session.log"));
%! assert (LOG.format, 2);
%! assert (LOG.header.parts, 2);
%! assert (numel (LOG.calls.time), 27);
%! assert (islogical (LOG.calls.inner) && ! any (LOG.calls.inner));
%! assert (size (LOG.get_Rawtrace.values{3}), [1024 6]);

%!test
%! % A binary log: the same struct, format 3, the library's own call marked.
%! [file, folder] = binary_log ();
%! unwind_protect
%!   LOG = kivtrace ("read", file);
%!   assert (LOG.format, 3);
%!   assert (LOG.calls.operation', 1:18);
%!   assert (find (LOG.calls.inner)', 12);
%!   assert (LOG.get_Rawtrace.values{1}(1:3, 1), (4096:4098)' / 3);
%!   assert (LOG.lost, 0);
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (folder, "s");
%! end_unwind_protect

%!test
%! % The text of a log is a log of format 2 that reads back the same; with
%! % no file it is printed.
%! [file, folder] = binary_log ();
%! unwind_protect
%!   LOG = kivtrace ("read", file);
%!   text_file = fullfile (folder, "every.txt");
%!   kivtrace ("text", LOG, text_file);
%!   lines = fileread (text_file);
%!   assert (strncmp (lines, "# kivtrace log, format 2", 24));
%!   assert (! isempty (strfind (lines, "  Kiv_Init(0, 4) -> 0  [0.700 us]  | nChans 4")));
%!   AGAIN = kivtrace ("read", text_file);
%!   assert (AGAIN.calls.operation, LOG.calls.operation);
%!   assert (AGAIN.calls.time, LOG.calls.time);
%!   assert (isequal (AGAIN.Set_Window.arguments, LOG.Set_Window.arguments));
%!   assert (isequal (AGAIN.get_Level.values, LOG.get_Level.values));
%!   printed = evalc ("kivtrace ('text', LOG)");
%!   assert (printed, lines);
%!   assert (evalc ("kivtrace ('text', file, '-')"), lines);
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (folder, "s");
%! end_unwind_protect

%!test
%! % A blocks file that is a FIFO is refused at once, not waited on.
%! folder = tempname ();
%! mkdir (folder);
%! unwind_protect
%!   assert (system (sprintf ("mkfifo '%s'", fullfile (folder, "pipe.blocks"))), 0);
%!   file = fullfile (folder, "piped.log");
%!   fid = fopen (file, "w");
%!   fputs (fid, "# kivtrace log, format 2\n# blocks pipe.blocks\n");
%!   fclose (fid);
%!   started = tic ();
%!   try
%!     kivtrace ("read", file);
%!     error ("test:read", "read");
%!   catch failure
%!     assert (failure.identifier, "kiv:kivtrace:blocks");
%!     assert (! isempty (strfind (failure.message, "not a regular file")));
%!   end_try_catch
%!   assert (toc (started) < 5);
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (folder, "s");
%! end_unwind_protect

%!test
%! % Every message starts with "kivtrace: ", the MEX files' and the M-files' alike.
%! calls = {@() kivtrace ("read", fullfile (tempdir (), "no-such-kivtrace.log")), "kiv:kivtrace:cannotOpen";
%!          @() kivtrace ("bogus"), "kiv:kivtrace:unknownCommand";
%!          @() kivtrace ("read", 7), "kiv:kivtrace:notFileName";
%!          @() kivtrace ("text", struct ("a", 1)), "kiv:kivtrace:notLog"};
%! for k = 1:rows (calls)
%!   try
%!     calls{k, 1} ();
%!     error ("test:none", "no error");
%!   catch failure
%!     assert (failure.identifier, calls{k, 2});
%!     assert (strncmp (failure.message, "kivtrace: ", 10), failure.message);
%!   end_try_catch
%! end
%! lastwarn ("");
%! evalc ("kivtrace ('read', fullfile (here (), '..', 'logs', 'killed.log'));");
%! [message, identifier] = lastwarn ();
%! assert (identifier, "kiv:kivtrace:zeroTail");
%! assert (strncmp (message, "kivtrace: ", 10), message);

%!test
%! % A long read prints how far it is (made long here by a short interval).
%! setenv ("KIVTRACE_PROGRESS_SECONDS", "1e-9");
%! unwind_protect
%!   printed = evalc ("kivtrace ('read', fullfile (here (), '..', 'logs', 'session.log'));");
%! unwind_protect_cleanup
%!   unsetenv ("KIVTRACE_PROGRESS_SECONDS");
%! end_unwind_protect
%! assert (! isempty (regexp (printed, "kivtrace: reading .*session.log: \\d+ % after", "once")), printed);
%! assert (! isempty (strfind (printed, "kivtrace: read ")), printed);
%! assert (evalc ("kivtrace ('read', fullfile (here (), '..', 'logs', 'session.log'));"), "");

% With kivtrace in place, the demo trial runs as on the simulated board,
% and the log ($KIVTRACE_LOG) holds exactly the calls of the board's own
% journal, in order, each written by kivtrace('text') as the journal
% renders it, with the results the gateways handed back.
1;

%!function lines = log_lines (file)
%!  % The log's lines as kivtrace('text') writes them.
%!  out = [tempname() ".txt"];
%!  unwind_protect
%!    evalc ("kivtrace ('text', file, out)");  % warns of the open log's zero tail
%!    text = fileread (out);
%!  unwind_protect_cleanup
%!    delete (out);
%!  end_unwind_protect
%!  lines = strsplit (regexprep (text, '\n$', ""), "\n");
%!endfunction

%!test
%! file = getenv ("KIVTRACE_LOG");
%! assert (! isempty (file), "run with KIVTRACE_LOG naming the log");
%! kivsim ("reset");  % loads the proxy, which opens the log
%! before = numel (log_lines (file));
%! png = [tempname() ".png"];
%! unwind_protect
%!   printed = evalc ("demo_trial (png)");
%! unwind_protect_cleanup
%!   if exist (png, "file")
%!     delete (png);
%!   end
%! end_unwind_protect
%! assert (! isempty (strfind (printed, "trial completed; board closed (result 0)")));
%! journal = kivsim ("journal");
%! assert (kivsim_probe ("count"), numel (journal));  % the journal kept every call
%! lines = log_lines (file)(before + 1:end);
%! parts = regexp (lines, '^ *(\d+)  (.*?) -> (.*?)  \[\d+\.\d{3} us\](?:  = .*?)?(?:  \| .*)?$', "tokens", "once");
%! assert (all (! cellfun (@isempty, parts)), "a line that is not a call line");
%! parts = reshape ([parts{:}], 3, [])';  % one row per line: time, call, result
%! assert (parts(:, 2), journal);
%! assert (all (diff (str2double (parts(:, 1))) >= 0));
%! % The closing Kiv_Clear's result is the one the demo printed.
%! assert (parts(end, 2:3), {"Kiv_Clear()", "0"});

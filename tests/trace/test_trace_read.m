% With kivtrace in place, kivtrace('read') of this process's own log
% ($KIVTRACE_LOG, still open, so ending in zero bytes) gives back exactly
% what the gateways handed to the script, and one row for each call that
% the board's journal holds.
1;

%!test
%! file = getenv ("KIVTRACE_LOG");
%! assert (! isempty (file), "run with KIVTRACE_LOG naming the log");
%! kivsim ("reset");  % loads the proxy, which opens the log
%! kivinit (0, 6);
%! kivusemouse (0);
%! kivsetnoise (1);
%! position = kivgetposition ();
%! trace = kivgettrace ();
%! levels = kivgetlevel ();
%! record = kivoffset (0.1, -0.2);
%! pair = kivgetnoise ();
%! kivword (77);
%! kivanalogout (0.1);
%! journal = kivsim ("journal");
%! evalc ("LOG = kivtrace ('read', file);");  % warns of the open log's zero tail
%! [~, identifier] = lastwarn ();
%! assert (identifier, "kiv:kivtrace:zeroTail");
%! assert (LOG.lost, 0);
%! % The calls since the reset, in the journal's order.
%! since = numel (LOG.calls.time) - numel (journal) + 1;
%! assert (LOG.calls.operation(since), find (strcmp (LOG.names, "Kiv_Init")));
%! called = LOG.names(LOG.calls.operation(since:end));
%! assert (called(:), regexprep (journal, '\(.*$', ""));
%! % What the gateways returned, bit for bit.
%! assert (isequal (LOG.get_Eye.values(end, :)', position));
%! assert (isequal (LOG.get_Rawtrace.values{end}, trace));
%! assert (isequal (LOG.get_Level.values{end}, levels));
%! assert (isequal (LOG.ShiftOffset.values(end, :)', record));
%! assert (isequal (LOG.get_Noise.values(end, :)', pair) && ! LOG.get_Noise.none(end));
%! assert (LOG.DO_Word.arguments(end), 77);
%! assert (LOG.Anaout.arguments(end), double (single (0.1)));
%! assert (LOG.variables.value{find (strcmp (LOG.variables.name, "nChans"), 1, "last")}, 6);
%! kivclose ();

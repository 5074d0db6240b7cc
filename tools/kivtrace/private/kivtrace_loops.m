function [operations, rows] = kivtrace_loops(log, fewest)
% The operations called at least `fewest` times (indices into log.names),
% in the order of log.names, and the rows in log.calls of each.
operations = [];
rows = {};
for o = 1:numel(log.names)
  found = find(log.calls.operation == o);
  if numel(found) >= fewest
    operations(end + 1) = o; %#ok<AGROW>
    rows{end + 1} = found; %#ok<AGROW>
  end
end
end

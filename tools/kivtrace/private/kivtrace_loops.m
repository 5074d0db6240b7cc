function [operations, rows] = kivtrace_loops(log, fewest)
% The operations the script called at least `fewest` times (indices into
% log.names), in the order of log.names, and the rows in log.calls of
% each: the operation's own call column where the LOG has it, without the
% calls the real library made itself (calls.inner, where the log has it).
operations = [];
rows = {};
inner = [];
if isfield(log.calls, 'inner')
  inner = logical(log.calls.inner);
end
for o = 1:numel(log.names)
  name = log.names{o};
  if isfield(log, name) && isstruct(log.(name)) && isfield(log.(name), 'call')
    found = log.(name).call;
  else
    found = find(log.calls.operation == o);
  end
  if ~isempty(inner)
    found = found(~inner(found));
  end
  if numel(found) >= fewest
    operations(end + 1) = o; %#ok<AGROW>
    rows{end + 1} = found; %#ok<AGROW>
  end
end
end

function log = kivtrace_join(parts)
% The logs of one session's files, earliest first, as one LOG: the calls
% of each after those of the one before, each operation's rows and the
% variables' rows counted in the joined calls, times in seconds since the
% first file opened (by the monotonic clock each header gives).
log = parts{1};
first_clock = opening_clock(parts{1});
for k = 2:numel(parts)
  part = parts{k};
  offset = numel(log.calls.time);
  clock = opening_clock(part);
  if isfinite(clock) && isfinite(first_clock)
    shift = (clock - first_clock) / 1e9;
  elseif offset > 0
    shift = log.calls.time(end);  % no clock to go by: the part follows straight on
  else
    shift = 0;
  end
  part.calls.time = part.calls.time + shift;
  log.calls = joined_columns(log.calls, part.calls, '', 0);
  for name = part.names
    if isfield(part, name{1})
      if isfield(log, name{1})
        log.(name{1}) = joined_columns(log.(name{1}), part.(name{1}), 'call', offset);
      else
        log.(name{1}) = shifted(part.(name{1}), 'call', offset);
      end
    end
  end
  % A part's values at its opening (row 0 in its file) hold from the last
  % call of the part before.
  log.variables = joined_columns(log.variables, part.variables, 'call', offset);
  log.lost = log.lost + part.lost;
end
last = parts{end}.header;
log.header.file = last.file;
log.header.blocks = last.blocks;
log.header.parts = sum(cellfun(@(p) p.header.parts, parts));
log = order_fields(log);
end

% Each column of `b` below the same column of `a`; the column `counted`
% holds rows of the calls, moved on by `offset`.
function a = joined_columns(a, b, counted, offset)
b = shifted(b, counted, offset);
for field = fieldnames(b)'
  if isfield(a, field{1})
    a.(field{1}) = [a.(field{1}); b.(field{1})];
  end
end
end

function s = shifted(s, counted, offset)
if ~isempty(counted) && isfield(s, counted)
  s.(counted) = s.(counted) + offset;
end
end

% The monotonic clock in ns when the file's first part opened: the
% header's clock where the reader gives it, else the text header's
% "# clock" line; NaN when neither says.
function clock = opening_clock(log)
clock = NaN;
if isfield(log.header, 'clock')
  clock = double(log.header.clock);
  return;
end
f = fopen(log.header.file, 'r');
if f < 0
  return;
end
head = fread(f, [1 4096], '*char');
fclose(f);
token = regexp(head, '^# clock (\d+) ns$', 'tokens', 'once', 'lineanchors');
if ~isempty(token)
  clock = str2double(token{1});
end
end

% The fields as the reader orders them: the operations in the order of
% names, whichever part called them first.
function log = order_fields(log)
all = fieldnames(log);
operations = log.names(isfield(log, log.names));
head = setdiff(all, [operations(:); {'variables'; 'lost'}], 'stable');
log = orderfields(log, [head; operations(:); {'variables'; 'lost'}]);
end

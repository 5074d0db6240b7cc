function [names, okay] = kivcheck_strings(img, offsets, ends)
%KIVCHECK_STRINGS NUL-terminated names at byte offsets, read in few reads.
%   [NAMES, OKAY] = KIVCHECK_STRINGS(IMG, OFFSETS, ENDS) reads the name at
%   each zero-based file offset of the vector OFFSETS: the bytes up to the
%   first NUL, which must come before ENDS (the end of the table that
%   holds the name; a scalar, or one for each offset) and within 4096
%   bytes. NAMES is a cell column and OKAY a logical column; where the
%   offset lies outside the table (NaN marks an address that nothing maps),
%   or no NUL comes in time, the name is '' and OKAY false. At most 16 MB
%   of names are gathered in all, far more than any library holds; names
%   beyond are not read (OKAY false).
%
%   The file is read in windows of at most 256 kB (and 4 kB more), from
%   the first name in a part of it to the end of the last, and each window
%   is searched for all its names at once,
%   so neither the number of names nor the size of the tables makes it
%   slow. Names in these tables are plain ASCII; any other byte becomes
%   '?', so that a damaged name can still be matched, printed and put in a
%   sentence.
limit = 4096;
window = 2^18;
budget = 16 * 2^20;
offsets = offsets(:);
n = numel(offsets);
ends = min(ends(:) .* ones(n, 1), img.size);
names = repmat({''}, n, 1);
okay = false(n, 1);
valid = isfinite(offsets) & offsets >= 0 & offsets == floor(offsets) & offsets < ends;
if ~any(valid)
  return;
end
[starts, ~, which] = unique(offsets(valid));
found = cell(numel(starts), 1);
taken = false(numel(starts), 1);
lengths = inf(numel(starts), 1);
% Runs of names that fall into one window of the file.
part = floor(starts / window);
breaks = [0; find(diff(part)); numel(starts)];
for r = 1:numel(breaks) - 1
  run = breaks(r) + 1 : breaks(r + 1);
  base = starts(run(1));
  [bytes, read] = kivcheck_bytes(img, base, min(starts(run(end)) - base + limit, img.size - base));
  if ~read
    continue;
  end
  lengths(run) = nul_after(bytes, starts(run) - base) - (starts(run) - base);
  take = run(lengths(run) < limit);
  used = cumsum(lengths(take));
  take = take(used <= budget);
  budget = budget - sum(lengths(take));
  found(take) = gather(bytes, starts(take) - base, lengths(take));
  taken(take) = true;
end
names_valid = found(which);
lengths_valid = lengths(which);
good = taken(which) & offsets(valid) + lengths_valid < ends(valid);
names_valid(~good) = {''};
names(valid) = names_valid;
okay(valid) = good;
end

function at = nul_after(bytes, starts)
% For each zero-based start (sorted), the position of the first NUL at or
% after it in BYTES, or Inf. Starts and NULs are merged in one stable sort,
% starts first, so a NUL right at a start counts; a backward running
% minimum then gives each start the nearest NUL after it.
nuls = find(bytes == 0) - 1;
values = [starts(:); nuls(:)];
[sorted, order] = sort(values);
is_nul = order > numel(starts);
next = inf(size(sorted));
next(is_nul) = sorted(is_nul);
next = flipud(cummin(flipud(next)));
at = zeros(numel(starts), 1);
at(order(~is_nul)) = next(~is_nul);
end

function texts = gather(bytes, starts, lengths)
% The names of LENGTHS bytes at STARTS, in batches of at most 1 MB of
% bytes. The bytes' indices are a running sum of steps: 1 within a name,
% a jump to the next name's first byte at its head.
texts = repmat({''}, numel(starts), 1);
batch = floor(cumsum(lengths) / 2^20);
breaks = [0; find(diff(batch)); numel(starts)];
for b = 1:numel(breaks) - 1
  run = breaks(b) + 1 : breaks(b + 1);
  run = run(lengths(run) > 0);
  if isempty(run)
    continue;
  end
  count = lengths(run);
  first = starts(run) + 1;
  step = ones(sum(count), 1);
  step(cumsum(count) - count + 1) = first - [0; first(1:end - 1) + count(1:end - 1) - 1];
  raw = reshape(bytes(cumsum(step)), 1, []);
  raw(raw < 32 | raw > 126) = uint8('?');
  texts(run) = mat2cell(char(raw), 1, count');
end
end

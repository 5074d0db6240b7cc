function [table, okay] = kivcheck_table(img, offset, entry_size, count, layout)
%KIVCHECK_TABLE Reads COUNT records of ENTRY_SIZE bytes as named columns.
%   [TABLE, OKAY] = KIVCHECK_TABLE(IMG, OFFSET, ENTRY_SIZE, COUNT, LAYOUT)
%   reads the whole block through kivcheck_bytes, then takes each field of
%   LAYOUT (rows of {name, offset within the record, type}) from every
%   record. TABLE has one double column per field. OKAY is false, and
%   TABLE empty, when the block lies outside the file or a field does not
%   fit in a record, or when the block is larger than 16 MB, which no
%   table of a real library is. A single structure is a table of one
%   record.
table = struct();
okay = false;
widths = struct('uint8', 1, 'uint16', 2, 'uint32', 4, 'uint64', 8);
if entry_size * count > 16 * 2^20  % refused before any of it is read
  return;
end
[block, okay_block] = kivcheck_bytes(img, offset, entry_size * count);
if ~okay_block
  return;
end
block = reshape(block, entry_size, count);
for k = 1:size(layout, 1)
  [name, at, type] = layout{k, :};
  width = widths.(type);
  if at + width > entry_size
    table = struct();
    return;
  end
  raw = block(at + 1 : at + width, :);
  if count == 0
    table.(name) = zeros(0, 1);
    continue;
  end
  typed = typecast(raw(:), type);
  if img.swap
    typed = swapbytes(typed);
  end
  table.(name) = double(typed(:));
end
okay = true;
end

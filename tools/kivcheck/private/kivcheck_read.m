function [values, okay] = kivcheck_read(img, offset, type, count)
%KIVCHECK_READ Bounds-checked read of COUNT values of TYPE at a byte offset.
%   [VALUES, OKAY] = KIVCHECK_READ(IMG, OFFSET, TYPE, COUNT) reads through
%   kivcheck_bytes at the zero-based byte OFFSET. TYPE is 'uint8',
%   'uint16', 'uint32' or 'uint64'. VALUES is a double column in the file's
%   byte order. When any byte of the read lies outside the file, or OFFSET
%   or COUNT is not a whole number, OKAY is false and VALUES empty.
values = zeros(0, 1);
okay = false;
widths = struct('uint8', 1, 'uint16', 2, 'uint32', 4, 'uint64', 8);
if ~isfield(widths, type)
  return;
end
if nargin < 4
  count = 1;
end
[raw, okay] = kivcheck_bytes(img, offset, widths.(type) * count);
if ~okay || isempty(raw)
  return;
end
typed = typecast(raw, type);
if img.swap
  typed = swapbytes(typed);
end
values = double(typed(:));
end

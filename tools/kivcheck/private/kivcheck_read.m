function [values, okay] = kivcheck_read(img, offset, type, count)
%KIVCHECK_READ Bounds-checked read of COUNT values of TYPE at a byte offset.
%   [VALUES, OKAY] = KIVCHECK_READ(IMG, OFFSET, TYPE, COUNT) reads from the
%   image IMG (see kivcheck_image) at the zero-based byte OFFSET. TYPE is
%   'uint8', 'uint16', 'uint32' or 'uint64'. VALUES is a double column in
%   the file's byte order. When any byte of the read lies outside the file,
%   or OFFSET or COUNT is not a whole number, OKAY is false and VALUES empty.
%   Every structure of a file is read through this function.
values = zeros(0, 1);
okay = false;
switch type
  case 'uint8'
    width = 1;
  case 'uint16'
    width = 2;
  case 'uint32'
    width = 4;
  case 'uint64'
    width = 8;
  otherwise
    return;
end
if nargin < 4
  count = 1;
end
if ~(isscalar(offset) && isscalar(count) && isfinite(offset) && isfinite(count) ...
     && offset >= 0 && count >= 0 && offset == floor(offset) && count == floor(count))
  return;
end
total = width * count;
if offset + total > img.size
  return;
end
okay = true;
if count == 0
  return;
end
raw = img.bytes(offset + 1 : offset + total);
if width == 1
  values = double(raw(:));
  return;
end
typed = typecast(raw(:), type);
if img.swap
  typed = swapbytes(typed);
end
values = double(typed(:));
end

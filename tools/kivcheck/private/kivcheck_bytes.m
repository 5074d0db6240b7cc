function [bytes, okay] = kivcheck_bytes(img, offset, count)
%KIVCHECK_BYTES COUNT bytes of the file at a zero-based offset, as uint8.
%   [BYTES, OKAY] = KIVCHECK_BYTES(IMG, OFFSET, COUNT) reads them from the
%   file that kivcheck_image opened. BYTES is a uint8 column. When any byte
%   lies outside the file, or OFFSET or COUNT is not a whole number (NaN
%   marks an address that no section or segment maps), OKAY is false and
%   BYTES empty. Every read of a file goes through this function.
bytes = zeros(0, 1, 'uint8');
okay = false;
if ~(isscalar(offset) && isscalar(count) && isfinite(offset) && isfinite(count) ...
     && offset >= 0 && count >= 0 && offset == floor(offset) && count == floor(count) ...
     && offset + count <= img.size)
  return;
end
okay = true;
if count == 0
  return;
end
if fseek(img.fid, offset, 'bof') ~= 0
  okay = false;
  return;
end
bytes = fread(img.fid, count, '*uint8');
if numel(bytes) ~= count
  % The file shrank since it was opened.
  bytes = zeros(0, 1, 'uint8');
  okay = false;
end
end

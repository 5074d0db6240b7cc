function [img, problem] = kivcheck_image(file)
%KIVCHECK_IMAGE The bytes of a file, read once, for the format readers.
%   [IMG, PROBLEM] = KIVCHECK_IMAGE(FILE) reads at most 512 MB of FILE with
%   fopen and fread. IMG has fields path, name (the file's own name),
%   bytes (uint8 column), size and swap (false; a reader sets it for a
%   big-endian file). PROBLEM is '' or a sentence saying why the file
%   could not be read. A file that dir reports as empty is never opened,
%   so a device or a pipe cannot make the read wait.
[~, base, ext] = fileparts(file);
img = struct('path', file, 'name', [base ext], 'bytes', zeros(0, 1, 'uint8'), 'size', 0, 'swap', false);
problem = '';
listing = dir(file);
if numel(listing) ~= 1 || listing(1).isdir
  problem = sprintf('%s is not a file.', img.name);
  return;
end
if listing(1).bytes == 0
  problem = sprintf('%s is empty (0 bytes): it is not a library.', img.name);
  return;
end
limit = 512 * 2^20;
if listing(1).bytes > limit
  problem = sprintf('%s is larger than 512 MB: it was not read.', img.name);
  return;
end
fid = fopen(file, 'r');
if fid < 0
  problem = sprintf('%s cannot be read (no permission?).', img.name);
  return;
end
closer = onCleanup(@() fclose(fid));
bytes = fread(fid, listing(1).bytes, '*uint8');
img.bytes = bytes(:);
img.size = numel(img.bytes);
if img.size == 0
  problem = sprintf('%s is empty (0 bytes): it is not a library.', img.name);
end
end

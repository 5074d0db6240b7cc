function [img, problem] = kivcheck_image(file)
%KIVCHECK_IMAGE Opens a file for the format readers, which read it in parts.
%   [IMG, PROBLEM] = KIVCHECK_IMAGE(FILE) opens FILE, of at most 512 MB,
%   for reading. IMG has fields path, name (the file's own name), fid (-1
%   when not opened; the caller closes it), size and swap (false; a reader
%   sets it for a big-endian file). Nothing is read here: kivcheck_bytes
%   reads only the parts of the file a reader asks for, so neither time
%   nor memory grows with the file's size. PROBLEM is '' or a sentence
%   saying why the file cannot be read. A file that dir reports as empty
%   is never opened, so a device or a pipe cannot make a read wait.
[~, base, ext] = fileparts(file);
img = struct('path', file, 'name', [base ext], 'fid', -1, 'size', 0, 'swap', false);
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
if listing(1).bytes > 512 * 2^20
  problem = sprintf('%s is larger than 512 MB: it was not read.', img.name);
  return;
end
img.fid = fopen(file, 'r');
if img.fid < 0
  problem = sprintf('%s cannot be read (no permission?).', img.name);
  return;
end
img.size = listing(1).bytes;
end

function [text, okay] = kivcheck_string(img, offset, limit)
%KIVCHECK_STRING A NUL-terminated string at a byte offset, read within LIMIT.
%   [TEXT, OKAY] = KIVCHECK_STRING(IMG, OFFSET, LIMIT) reads bytes from the
%   zero-based OFFSET up to the first NUL, looking at no more than LIMIT
%   bytes and never past the end of the file. OKAY is false, and TEXT '',
%   when the offset lies outside the file or no NUL comes within the limit.
%   Names in these tables are plain ASCII; any other byte becomes '?', so
%   that a damaged name can still be matched, printed and put in a sentence.
text = '';
okay = false;
if ~(isscalar(offset) && isfinite(offset) && offset >= 0 && offset == floor(offset) && offset < img.size)
  return;
end
stop = min(img.size, offset + min(limit, 65536));
window = img.bytes(offset + 1 : stop);
ends = find(window == 0, 1);
if isempty(ends)
  return;
end
raw = window(1 : ends - 1)';
raw(raw < 32 | raw > 126) = uint8('?');
text = char(raw);
okay = true;
end

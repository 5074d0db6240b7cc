function file = kivtrace_file_name(file, what)
% A file name given as text (a char row or a string), as a char row; `what`
% names the file in the error (the log unless given).
if nargin < 2
  what = 'The log';
end
if isa(file, 'string') && numel(file) == 1
  file = char(file);
end
if ~ischar(file) || isempty(file) || size(file, 1) ~= 1
  error('kiv:kivtrace:notFileName', 'kivtrace: %s must be named by a file name, as text.', [lower(what(1)) what(2:end)]);
end
end

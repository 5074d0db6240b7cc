function file = kivtrace_file_name(file)
% A file name given as text (a char row or a string), as a char row.
if isa(file, 'string') && numel(file) == 1
  file = char(file);
end
if ~ischar(file) || isempty(file) || size(file, 1) ~= 1
  error('kiv:kivtrace:notFileName', 'The log must be named by a file name, as text.');
end
end

function log = kivtrace_log(varargin)
% kivtrace('read', FILE) and kivtrace('read'): the log FILE, or the newest
% kivtrace-*.log in tempdir, read by the MEX file kivtrace_read.
if nargin > 1
  error('kiv:kivtrace:tooManyInputs', 'read takes one file name, or none.');
end
if nargin == 1
  file = kivtrace_file_name(varargin{1});
else
  file = newest_log();
end
log = kivtrace_read(file);
end

function file = newest_log()
found = dir(fullfile(tempdir, 'kivtrace-*.log'));
found = found(~[found.isdir]);
if isempty(found)
  error('kiv:kivtrace:noLog', 'There is no kivtrace-*.log in %s; name the log to read.', tempdir);
end
[~, newest] = max([found.datenum]);
file = fullfile(tempdir, found(newest).name);
end

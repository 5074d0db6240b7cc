function log = kivtrace_log(varargin)
% kivtrace('read', FILE) and kivtrace('read'): the log FILE, or the newest
% kivtrace-*.log in tempdir, read by the MEX file kivtrace_read.
if nargin > 1
  error('kiv:kivtrace:tooManyInputs', 'kivtrace: read takes one file name, or none.');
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
  error('kiv:kivtrace:noLog', 'kivtrace: there is no kivtrace-*.log in %s; name the log to read.', tempdir);
end
% File times count whole seconds, so several logs may tie; a process's
% later logs of one second are named -1, -2, ... in the order they opened.
modified = [found.datenum];
newest = find(modified == max(modified));
[~, latest] = max(cellfun(@part_number, {found(newest).name}));
file = fullfile(tempdir, found(newest(latest)).name);
end

function n = part_number(name)
token = regexp(name, '^kivtrace-\d{8}-\d{6}-\d+-(\d+)\.log$', 'tokens', 'once');
n = 0;
if ~isempty(token)
  n = str2double(token{1});
end
end

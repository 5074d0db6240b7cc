function log = kivtrace_log(varargin)
% kivtrace('read'), kivtrace('read', FILE) and kivtrace('read', FILE,
% 'part'): the newest session of this user in tempdir, or the session that
% FILE ends, each file read by the MEX file kivtrace_read and its parts
% joined in order; with 'part' the file FILE alone.
if nargin > 2
  error('kiv:kivtrace:tooManyInputs', 'kivtrace: read takes a file name and ''part'', or none.');
end
whole = true;
if nargin == 2
  option = varargin{2};
  if ~((ischar(option) || isa(option, 'string')) && strcmp(option, 'part'))
    error('kiv:kivtrace:unknownOption', 'kivtrace: read takes ''part'' after the file name, or nothing.');
  end
  whole = false;
end
if nargin >= 1
  file = kivtrace_file_name(varargin{1});
else
  file = newest_log();
end
log = read_file(file);
files = {log.header.file};
if whole
  [log, files] = with_earlier_parts(log);
end
log.header.files = files;
if nargin == 0 || numel(files) > 1
  fprintf('kivtrace: read %s\n', files{1});
  for k = 2:numel(files)
    fprintf('kivtrace: then %s\n', files{k});
  end
end
end

% The log before it in the session, as long as a file's header names one:
% the part is looked for by its name in the file's own folder (where the
% proxy writes every part of a session, and where they are when a lab
% moves them together), and must be of the same process.
function [log, files] = with_earlier_parts(log)
parts = {log};
files = {log.header.file};
while ~isempty(parts{1}.header.previous)
  folder = fileparts(parts{1}.header.file);
  [~, name, extension] = fileparts(strrep(parts{1}.header.previous, '\', '/'));
  earlier = fullfile(folder, [name extension]);
  if any(strcmp(files, earlier)) || ~exist(earlier, 'file')
    warning('kiv:kivtrace:missingPart', ...
            'kivtrace: %s names %s as the part before it, which is not in %s; read from %s on.', ...
            parts{1}.header.file, parts{1}.header.previous, folder, parts{1}.header.file);
    break;
  end
  part = read_file(earlier);
  if ~isequal(part.header.process, parts{1}.header.process)
    warning('kiv:kivtrace:missingPart', ...
            'kivtrace: %s, named by %s as the part before it, is a log of process %g, not %g; read from %s on.', ...
            earlier, parts{1}.header.file, part.header.process, parts{1}.header.process, parts{1}.header.file);
    break;
  end
  parts = [{part} parts]; %#ok<AGROW>
  files = [{earlier} files]; %#ok<AGROW>
end
if numel(parts) > 1
  log = kivtrace_join(parts);
end
end

% One file, its refusals in kivtrace's voice (Octave puts the MEX file's
% own name before its messages).
function log = read_file(file)
try
  log = kivtrace_read(file);
catch failure
  message = regexprep(failure.message, '^(error: )?(kivtrace_read|kivtrace): ', '');
  error(failure.identifier, 'kivtrace: %s', message);
end
% The MEX file makes its flags as doubles, 0 or 1: a MEX file of this API
% makes no logical column.
log.calls.threw = logical(log.calls.threw);
if isfield(log.calls, 'inner')
  log.calls.inner = logical(log.calls.inner);
end
if isfield(log, 'get_Noise')
  log.get_Noise.none = logical(log.get_Noise.none);
end
end

% The newest kivtrace-*.log in tempdir of this user: logs of other users
% that share the folder (or that this user cannot read) are passed over.
function file = newest_log()
folder = tempdir;
found = dir(fullfile(folder, 'kivtrace-*.log'));
found = found(~[found.isdir]);
mine = arrayfun(@(f) is_own(fullfile(folder, f.name)), found);
found = found(mine);
if isempty(found)
  error('kiv:kivtrace:noLog', 'kivtrace: there is no kivtrace-*.log of yours in %s; name the log to read.', folder);
end
% File times count whole seconds, so several logs may tie; a process's
% later logs of one second are named -1, -2, ... in the order they opened.
modified = [found.datenum];
newest = find(modified == max(modified));
[~, latest] = max(cellfun(@part_number, {found(newest).name}));
file = fullfile(folder, found(newest(latest)).name);
end

% Octave gives a file's owner (stat); MATLAB does not, and there a log is
% taken as this user's when it can be read: the proxy creates its default
% logs readable by their owner alone.
function yes = is_own(file)
yes = false;
if exist('OCTAVE_VERSION', 'builtin') && ~ispc()
  [info, failure] = stat(file);
  if failure ~= 0 || info.uid ~= getuid()
    return;
  end
end
f = fopen(file, 'r');
yes = f >= 0;
if yes
  fclose(f);
end
end

function n = part_number(name)
token = regexp(name, '^kivtrace-\d{8}-\d{6}-\d+-(\d+)\.log$', 'tokens', 'once');
n = 0;
if ~isempty(token)
  n = str2double(token{1});
end
end

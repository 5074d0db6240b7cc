function kivsetup_trace(folder, ~, varargin)
% kivsetup('trace', 'on') and kivsetup('trace', 'off') for FOLDER, the
% folder of kivsetup: puts kivtrace's proxy (FOLDER/trace) in front of the
% folder's KivControl, or takes it away, by renaming and copying in place.
%   on   KivControl.dll becomes KivControl-real.dll (libKivControl.so
%        becomes libKivControl-real.so), and the proxy is copied in as
%        KivControl.dll (libKivControl.so).
%   off  the proxy is deleted and the real library gets its name back.
% Then kivcheck reports which library is in place. Nothing is changed
% while the library is loaded in this session, or where the folder cannot
% be written; each has its error, saying what to do.
state = trace_word(varargin);
names = library_names(folder);
in_place = kivcheck_isfile(names.real);
if strcmp(state, 'on')
  if in_place
    fprintf('kivtrace''s proxy is in place already: %s passes every call to %s.\n', names.library, names.real);
  else
    put_in_place(folder, names);
  end
elseif ~in_place
  fprintf('kivtrace''s proxy is not in place: %s is the library itself.\n', names.library);
else
  take_away(folder, names);
end
kivcheck();
end

function state = trace_word(words)
if numel(words) ~= 1
  error('kiv:kivsetup:notWord', 'kivsetup(''trace'', ...) takes one more word: on or off.');
end
state = words{1};
if isa(state, 'string') && numel(state) == 1
  state = char(state);
end
if ~ischar(state) || size(state, 1) ~= 1 || ~any(strcmp(state, {'on', 'off'}))
  error('kiv:kivsetup:unknownWord', 'kivsetup(''trace'', ...) takes the word on or off.');
end
end

function names = library_names(folder)
% The library, its name as the real library, and the proxy, by full name.
% The proxy the folder holds tells the system: a bundle holds one of them.
if kivcheck_isfile(fullfile(folder, 'trace', 'KivControl.dll'))
  file = 'KivControl.dll';
  real = 'KivControl-real.dll';
elseif kivcheck_isfile(fullfile(folder, 'trace', 'libKivControl.so'))
  file = 'libKivControl.so';
  real = 'libKivControl-real.so';
else
  error('kiv:kivsetup:noProxy', ['%s holds no kivtrace proxy (trace/KivControl.dll or trace/libKivControl.so), ' ...
        'so it cannot be put in place: use a release bundle or build folder, which has it.'], folder);
end
names = struct('library', fullfile(folder, file), 'real', fullfile(folder, real), ...
               'proxy', fullfile(folder, 'trace', file));
end

function put_in_place(folder, names)
if ~kivcheck_isfile(names.library)
  error('kiv:kivsetup:noLibrary', '%s is missing, so there is no library to put the proxy in front of.', names.library);
end
refuse_unless_free(folder, names, 'put in place');
move(names.library, names.real);
[copied, why] = copyfile(names.proxy, names.library);
if ~copied
  move(names.real, names.library);
  error('kiv:kivsetup:notWritable', 'The proxy could not be copied to %s (%s); the library is as it was.', names.library, why);
end
fprintf(['kivtrace''s proxy is in place: %s is the proxy and passes every call to %s, the library that was ' ...
         'there. Each session logs every call, to the file KIVTRACE_LOG names or to a kivtrace-*.log in the ' ...
         'temporary folder; kivsetup(''trace'', ''off'') takes the proxy away.\n'], names.library, names.real);
end

function take_away(folder, names)
if kivcheck_isfile(names.library) && ~same_bytes(names.library, names.proxy)
  error('kiv:kivsetup:notProxy', ['%s is not the proxy of %s, so it is left as it is, and %s too. Keep the ' ...
        'library you want under the name %s and delete the other.'], names.library, names.proxy, names.real, ...
        names.library);
end
refuse_unless_free(folder, names, 'taken away');
if kivcheck_isfile(names.library)
  delete(names.library);
end
move(names.real, names.library);
fprintf('kivtrace''s proxy is taken away: %s is the library itself again.\n', names.library);
end

function refuse_unless_free(folder, names, what)
% The folder must be writable, and neither library loaded in this
% session: a library in use cannot be replaced (Windows refuses; Linux
% would leave the session with the old one mapped).
probe = fullfile(folder, sprintf('.kivsetup-%d.tmp', floor(rand() * 1e9)));
fid = fopen(probe, 'w');
if fid < 0
  error('kiv:kivsetup:notWritable', ['%s cannot be written, so the proxy cannot be %s. Unpack the release ' ...
        'into a folder of your own (such as userpath in MATLAB, or your home folder) and run kivsetup there, ' ...
        'or run MATLAB or Octave once as administrator (on Windows) or as the folder''s owner for this call.'], ...
        folder, what);
end
fclose(fid);
delete(probe);
if library_loaded(folder, names)
  error('kiv:kivsetup:loaded', ['%s is loaded in this session (a function of this folder was called), so ' ...
        'the proxy cannot be %s. Run clear all and try again; where kivsim was called, the library ' ...
        'stays loaded until MATLAB or Octave quits: restart, and run kivsetup(''trace'', ...) before calling ' ...
        'any of the functions.'], names.library, what);
end
end

function loaded = library_loaded(folder, names)
% MATLAB lists the MEX files it holds (inmem), which keep the library
% loaded. The library may stay loaded after they are cleared (kivsim holds
% it for the board's state): on Linux the process's map names each file
% it has mapped; on Windows a loaded DLL cannot be opened for writing.
loaded = false;
if exist('inmem', 'builtin') == 5 || exist('inmem', 'file') == 2
  [~, mex_files] = inmem('-completenames');
  if ispc
    loaded = any(strncmpi(mex_files, [folder filesep], numel(folder) + 1));
  else
    loaded = any(strncmp(mex_files, [folder filesep], numel(folder) + 1));
  end
end
files = {names.library, names.real};
if ~loaded && kivcheck_isfile('/proc/self/maps')
  maps = fileread('/proc/self/maps');
  for k = 1:numel(files)
    loaded = loaded || ~isempty(regexp(maps, [' ' regexptranslate('escape', files{k}) '(\s\(deleted\))?$'], ...
                                       'once', 'lineanchors'));
  end
elseif ~loaded && ispc
  for k = 1:numel(files)
    if kivcheck_isfile(files{k})
      fid = fopen(files{k}, 'r+');
      loaded = loaded || fid < 0;
      if fid >= 0
        fclose(fid);
      end
    end
  end
end
end

function move(from, to)
[moved, why] = movefile(from, to);
if ~moved
  error('kiv:kivsetup:notWritable', '%s could not be renamed %s (%s); nothing was changed.', from, to, why);
end
end

function same = same_bytes(one, other)
same = isequal(file_bytes(one), file_bytes(other));
end

function bytes = file_bytes(file)
fid = fopen(file, 'r');
if fid < 0
  bytes = [];
  return;
end
bytes = fread(fid, Inf, '*uint8');
fclose(fid);
end

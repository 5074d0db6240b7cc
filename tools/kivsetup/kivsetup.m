function kivsetup(varargin)
%KIVSETUP Put this folder on the path, or take it off, and check the MEX files.
%   kivsetup
%   kivsetup('save')
%   kivsetup('remove')
%   kivsetup('remove', 'save')
%   kivsetup('trace', 'on')
%   kivsetup('trace', 'off')
%
%   kivsetup puts the folder that holds it, and with it the MEX files, on
%   the MATLAB or Octave path for this session, ahead of the folders that
%   are on it, then runs kivcheck and prints its report, whose last line is
%   the verdict: that every MEX file will load, or what stops them. It
%   also names any other folder on the path that holds a kivinit, such as
%   an older release's.
%
%   kivsetup('save') also saves the path with savepath, so that the folder
%   is on it in every new session (MATLAB writes pathdef.m; Octave writes
%   .octaverc in the current folder when there is one, else ~/.octaverc).
%
%   kivsetup('remove') takes the folder off the path again, and
%   kivsetup('remove', 'save') saves the path without it. MEX files that
%   were called in this session stay loaded, with KivControl, until MATLAB
%   or Octave quits: quit before deleting or replacing the folder's files.
%
%   Run it from the folder the release unpacked into, for example on Windows
%     cd C:\toolboxes\kivcontrol-1.0.0-win64
%     kivsetup('save')
%   or on Linux
%     cd ~/toolboxes/kivcontrol-1.0.0-linux-x86_64-matlab
%     kivsetup('save')
%
%   kivsetup('trace', 'on') puts the kivtrace proxy (trace/ in this folder)
%   in front of this folder's KivControl, so that every call that reaches
%   the board is logged (help kivtrace): KivControl.dll is renamed
%   KivControl-real.dll and trace\KivControl.dll is copied in its place (on
%   Linux libKivControl.so and libKivControl-real.so). kivsetup('trace',
%   'off') takes the proxy away and gives the real library its name back.
%   Both then print kivcheck's report, which names the library in place.
%   Run them before calling any function of this folder in the session: a
%   library in use cannot be replaced. Where the folder cannot be written
%   (C:\Program Files without administrator rights, say), unpack the
%   release into a folder of your own.
%
%   In the Octave package, whose folders pkg load puts on the path, it
%   leaves the path alone, says so, and runs kivcheck.
%
%   Errors:
%     kiv:kivsetup:notWord      an input is not a word (text).
%     kiv:kivsetup:unknownWord  a word other than save, remove and trace, or
%                               after trace one other than on and off.
%     kiv:kivsetup:notSaved     savepath could not save the path; the
%                               folder is on it, or off it, for this
%                               session only.
%     kiv:kivsetup:loaded       'trace': the library is loaded in this
%                               session; run clear all, or, where kivsim
%                               was called, restart MATLAB or
%                               Octave, and call kivsetup('trace', ...)
%                               first. (MATLAB's inmem, the process's
%                               map on Linux, and on Windows a DLL that
%                               cannot be opened for writing tell it.)
%     kiv:kivsetup:notWritable  'trace': the folder cannot be written;
%                               use a folder of your own, or administrator
%                               rights for this call.
%     kiv:kivsetup:notProxy     'trace', 'off': the library in place is
%                               not this folder's proxy, so nothing is
%                               changed.
%     kiv:kivsetup:noProxy      'trace': the folder holds no trace/ proxy.
%     kiv:kivsetup:noLibrary    'trace', 'on': the folder holds no
%                               KivControl to put the proxy in front of.
%
%   See also kivcheck, kivtrace, addpath, rmpath, savepath.
if nargin > 0 && isequal(varargin{1}, 'trace')
  kivsetup_trace(fileparts(mfilename('fullpath')), varargin{2:end});
  return;
end
words = {'save', 'remove'};
asked = false(size(words));
for k = 1:nargin
  asked = asked | strcmp(words, word(varargin{k}, words));
end
saving = asked(1);
removing = asked(2);

folder = fileparts(mfilename('fullpath'));
if exist(fullfile(folder, 'packinfo'), 'dir') == 7
  fprintf('%s belongs to the Octave package kivcontrol, so the path is left as it is:\n', folder);
  fprintf('pkg load kivcontrol puts it on the path, pkg unload kivcontrol takes it off,\n');
  fprintf('pkg uninstall kivcontrol removes the package.\n');
elseif removing
  remove_folder(folder, saving);
else
  add_folder(folder, saving);
end
if ~removing
  kivcheck();
end
end

function value = word(value, words)
% VALUE as a word of WORDS; anything else is an error that lists them.
if isa(value, 'string') && numel(value) == 1
  value = char(value);
end
if ~ischar(value) || size(value, 1) ~= 1
  error('kiv:kivsetup:notWord', 'Expected the words %s, as text.', strjoin(words, ' and '));
end
if ~any(strcmp(words, value))
  error('kiv:kivsetup:unknownWord', 'Unknown word ''%s''; the words are %s.', value, strjoin(words, ' and '));
end
end

function add_folder(folder, saving)
addpath(folder);
fprintf('%s is on the path, ahead of the folders that were on it.\n', folder);
if saving
  save_path(folder, 'on');
  fprintf('The path is saved: the folder is on it in every new session.\n');
end
others = kivinit_folders();
others = others(~same_folder(others, folder));
for k = 1:numel(others)
  fprintf('Note: %s also holds a kivinit, after this folder on the path; rmpath(''%s'') takes it off.\n', ...
          others{k}, strrep(others{k}, '''', ''''''));
end
end

function remove_folder(folder, saving)
folders = path_folders();
on_path = same_folder(folders, folder);
if any(on_path)
  % path() instead of rmpath: Octave's rmpath of the current folder
  % removes '.' instead.
  path(strjoin(folders(~on_path), pathsep));
  fprintf('%s is off the path.\n', folder);
else
  fprintf('%s was not on the path.\n', folder);
end
if saving
  save_path(folder, 'off');
  fprintf('The path is saved without the folder.\n');
end
end

function save_path(folder, on_or_off)
% savepath fails by returning 1 in MATLAB and by an error in Octave, which
% also warns where it saved.
previous = warning('off', 'Octave:savepath-local');
try
  failed = savepath() ~= 0;
  detail = '';
catch err
  failed = true;
  detail = [' (' err.message ')'];
end
warning(previous);
if failed
  error('kiv:kivsetup:notSaved', ['The path could not be saved%s: %s is %s the path for this session only. ' ...
        'Save the path to a file you can write (in MATLAB savepath(fullfile(userpath, ''pathdef.m''))), ' ...
        'or run kivsetup at the start of each session.'], detail, folder, on_or_off);
end
end

function folders = path_folders()
folders = regexp(path, pathsep, 'split');
end

function same = same_folder(folders, folder)
if ispc
  same = strcmpi(folders, folder);
else
  same = strcmp(folders, folder);
end
end

function found = kivinit_folders()
% The folders on the path that hold a kivinit MEX file or help file
% (Octave's '.', the current folder, is none of them).
found = {};
folders = path_folders();
for k = 1:numel(folders)
  if ~any(strcmp(folders{k}, {'', '.'})) && ~isempty(dir(fullfile(folders{k}, 'kivinit.*')))
    found{end + 1} = folders{k}; %#ok<AGROW>
  end
end
end

function kivsetup_path(folder, varargin)
%KIVSETUP_PATH kivsetup, kivsetup('save'), kivsetup('remove') and
%   kivsetup('remove', 'save'): FOLDER on the path, or off it, the path
%   saved when asked.
words = {'save', 'remove'};
asked = false(size(words));
for k = 1:numel(varargin)
  asked = asked | strcmp(words, kivsetup_word(varargin{k}, words));
end
saving = asked(1);
removing = asked(2);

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

function kivsetup_path(folder, varargin)
%KIVSETUP_PATH kivsetup, kivsetup('save'), kivsetup('remove') and
%   kivsetup('remove', 'save'): FOLDER on the path, its examples at the
%   end, or both off it, the path saved when asked. Setting up, the lab's
%   remembered library goes back in place first, and kivcheck judges the
%   library the MEX files will use: one that will not serve them is
%   refused before the path changes.
words = {'save', 'remove'};
asked = false(size(words));
for k = 1:numel(varargin)
  asked = asked | strcmp(words, kivsetup_word(varargin{k}, words));
end
saving = asked(1);
removing = asked(2);
examples = fullfile(folder, 'examples');

if removing && kivsetup_in_package(folder)
  % pkg unload takes the package's folders off, its examples with them.
  say_package(folder);
  return;
elseif removing
  remove_folders({folder, examples}, saving);
  return;
end
gateways = kivsetup_gateways(folder);
kivsetup_restore(gateways);
report = kivsetup_check(gateways);
if ~report.ok
  kivsetup_refuse(report, 'The path is left as it was.');
end
if kivsetup_in_package(folder)
  say_package(folder);
else
  addpath(folder);
  fprintf('%s is on the path, ahead of the folders that were on it.\n', folder);
end
if exist(examples, 'dir') == 7
  addpath(examples, '-end');
  fprintf('%s is on the path, after every other folder.\n', examples);
end
if saving && kivsetup_in_package(folder)
  fprintf('The path is not saved: in the package, pkg load kivcontrol and kivsetup in ~/.octaverc set up every session.\n');
elseif saving
  save_path(folder, 'on');
  fprintf('The path is saved: the folder is on it in every new session.\n');
end
others = kivinit_folders();
others = others(~same_folder(others, folder) & ~same_folder(others, gateways));
for k = 1:numel(others)
  fprintf('Note: %s also holds a kivinit, after this folder on the path; rmpath(''%s'') takes it off.\n', ...
          others{k}, strrep(others{k}, '''', ''''''));
end
fprintf('%s\n', kivsetup_describe(report));
end

function say_package(folder)
fprintf('%s belongs to the Octave package kivcontrol, so its place on the path is left to pkg:\n', folder);
fprintf('pkg load kivcontrol puts it on the path, pkg unload kivcontrol takes it off,\n');
fprintf('pkg uninstall kivcontrol removes the package.\n');
end

function remove_folders(folders, saving)
% FOLDERS off the path, each said; the path saved without them when asked.
entries = path_folders();
for k = 1:numel(folders)
  on_path = same_folder(entries, folders{k});
  if any(on_path)
    % path() instead of rmpath: Octave's rmpath of the current folder
    % removes '.' instead.
    entries = entries(~on_path);
    path(strjoin(entries, pathsep));
    fprintf('%s is off the path.\n', folders{k});
  elseif k == 1
    fprintf('%s was not on the path.\n', folders{k});
  end
end
if saving
  save_path(folders{1}, 'off');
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

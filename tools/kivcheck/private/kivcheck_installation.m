function inst = kivcheck_installation()
%KIVCHECK_INSTALLATION The MEX files that this MATLAB or Octave would call.
%   INST = KIVCHECK_INSTALLATION() finds the folder of kivinit on the path
%   by looking at the files of each folder (Octave's which would load the
%   MEX file, and with it KivControl), then reads each of
%   the nineteen gateways there with kivcheck_binary. The MEX extension is
%   this host's (mexext) when kivinit has a file of it, else the first of
%   the other known ones found beside kivinit's help file, so a Windows
%   folder can be checked from Linux. Other MEX files there (a kivsim, say)
%   are not gateways and are left alone. INST has fields folder, ext,
%   hostext, host ('MATLAB' or 'Octave': what loads files of ext), names,
%   files ('' where absent), infos, library (the KivControl file name the
%   gateways record), format, machine, bits, rpath, runpath, problems, and
%   otherhost: true when the MEX files are of this system but for the
%   other host (.mexa64 files in Octave on Linux, .mex files in MATLAB),
%   which this host cannot call.
inst = struct('folder', '', 'ext', '', 'hostext', mexext, 'host', '', ...
              'names', {kivcheck_gateways()}, 'files', {{}}, 'infos', {{}}, ...
              'library', '', 'format', '', 'machine', 'unknown', 'bits', 0, ...
              'rpath', '', 'runpath', '', 'problems', {{}}, 'otherhost', false);
inst.files = repmat({''}, 1, numel(inst.names));
inst.infos = cell(1, numel(inst.names));
inst.folder = kivinit_folder(inst.hostext);
if isempty(inst.folder)
  return;
end
extensions = [{inst.hostext}, setdiff({'mex', 'mexa64', 'mexw64', 'mexmaci64', 'mexmaca64'}, {inst.hostext})];
for k = 1:numel(extensions)
  if kivcheck_isfile(fullfile(inst.folder, ['kivinit.' extensions{k}]))
    inst.ext = extensions{k};
    break;
  end
end
if isempty(inst.ext)
  return;
end
if strcmp(inst.ext, 'mex')
  inst.host = 'Octave';
else
  inst.host = 'MATLAB';
end
inst.otherhost = ~strcmp(inst.ext, inst.hostext) && any(strcmp(inst.ext, this_system(inst.hostext)));
for k = 1:numel(inst.names)
  file = fullfile(inst.folder, [inst.names{k} '.' inst.ext]);
  if kivcheck_isfile(file)
    inst.files{k} = file;
    inst.infos{k} = kivcheck_binary(file);
    inst.problems = [inst.problems, inst.infos{k}.problems];
  end
end
% The gateways' format and machine are what KivControl must match; the
% first gateway that reads cleanly and names a KivControl gives them.
for k = 1:numel(inst.names)
  info = inst.infos{k};
  if isempty(info) || isempty(info.format) || ~isempty(info.problems)
    continue;
  end
  if strcmp(info.format, 'PE')
    records = {info.imports.dll};
  else
    records = info.needed;
  end
  named = records(~cellfun('isempty', regexpi(records, 'kivcontrol', 'once')));
  if isempty(named)
    continue;
  end
  inst.library = named{1};
  inst.format = info.format;
  inst.machine = info.machine;
  inst.bits = info.bits;
  inst.rpath = info.rpath;
  inst.runpath = info.runpath;
  break;
end
end

function folder = kivinit_folder(hostext)
% The first folder, the current one and then the path in order, with a
% kivinit that MATLAB or Octave would call (a MEX file of this host, or
% its help file) or a kivinit MEX file of another system.
folder = '';
folders = [{pwd}, regexp(path, pathsep, 'split')];
names = [{['kivinit.' hostext], 'kivinit.m'}, ...
         strcat('kivinit.', setdiff({'mex', 'mexa64', 'mexw64', 'mexmaci64', 'mexmaca64'}, {hostext}))];
for k = 1:numel(folders)
  if isempty(folders{k})
    continue;
  end
  listing = dir(fullfile(folders{k}, 'kivinit.*'));
  files = {listing(~[listing.isdir]).name};
  if any(ismember(names, files))
    folder = folders{k};
    return;
  end
end
end

function extensions = this_system(hostext)
% The MEX extensions of this system: Octave's and MATLAB's.
if ispc
  extensions = {'mex', 'mexw64'};
elseif ismac
  extensions = {'mex', 'mexmaci64', 'mexmaca64'};
else
  extensions = {'mex', 'mexa64'};
end
extensions = union(extensions, {hostext});
end

function folder = kivsetup_gateways(folder)
%KIVSETUP_GATEWAYS The folder of the MEX files that kivsetup in FOLDER sets up.
%   In a bundle the MEX files and the library stand beside kivsetup; in
%   the Octave package they stand in its architecture folder, which pkg
%   load puts on the path. That folder is found by looking at the files
%   of each folder on the path: which('kivinit') would load the MEX file,
%   and with it the library, before kivsetup has checked it.
if ~kivsetup_in_package(folder)
  return;
end
entries = regexp(path, pathsep, 'split');
for k = 1:numel(entries)
  if ~isempty(entries{k}) && kivcheck_isfile(fullfile(entries{k}, ['kivinit.' mexext]))
    folder = entries{k};
    return;
  end
end
error('kiv:kivsetup:notLoaded', ['The MEX files of the Octave package are not on the path: ' ...
      'pkg load kivcontrol puts them there; then run kivsetup again.']);
end

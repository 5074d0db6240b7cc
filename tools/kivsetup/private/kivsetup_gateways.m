function folder = kivsetup_gateways(folder)
%KIVSETUP_GATEWAYS The folder of the MEX files that kivsetup in FOLDER sets up.
%   In a bundle the MEX files and the library stand beside kivsetup; in
%   the Octave package they stand in its architecture folder, which pkg
%   load puts on the path.
if ~kivsetup_in_package(folder)
  return;
end
mex_file = which('kivinit');
if isempty(mex_file) || ~strcmp(mex_file(end - 3:end), '.mex')
  error('kiv:kivsetup:notLoaded', ['The MEX files of the Octave package are not on the path: ' ...
        'pkg load kivcontrol puts them there; then run kivsetup again.']);
end
folder = fileparts(mex_file);
end

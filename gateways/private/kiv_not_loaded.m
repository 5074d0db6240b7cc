function kiv_not_loaded(name)
%KIV_NOT_LOADED The error of a gateway's help file, run in place of its MEX file.
%   KIV_NOT_LOADED(NAME) raises kiv:NAME:notLoaded. MATLAB and Octave
%   call a MEX file ahead of the .m file of the same name in its folder,
%   so NAME.m runs only where no MEX file that this host loads stands
%   beside it: the folder is a bundle for another host, or its MEX files
%   are gone. The message says which MEX file NAME.m stands for, which
%   bundle is for which host, and that kivcheck tells what is wrong here.
folder = fileparts(fileparts(mfilename('fullpath')));
here = [name '.' mexext];
if exist('OCTAVE_VERSION', 'builtin') == 5
  host = 'Octave';
else
  host = 'MATLAB';
end
release = kivcheck_release(folder);
bundles = sprintf(['The bundles: %s-linux-x86_64-octave.tar.gz or the Octave package %s.tar.gz for Octave, ' ...
                   '%s-linux-x86_64-matlab.tar.gz for 64-bit MATLAB on Linux, %s-win64.zip for 64-bit MATLAB ' ...
                   'on Windows.'], release, release, release, release);
ext = beside(folder, name);
if strcmp(ext, mexext)
  why = sprintf(['%s.m in %s ran in place of %s beside it, which %s did not call (a file replaced while ' ...
                 'it runs, say; rehash or a restart finds it again).'], name, folder, here, host);
elseif ~isempty(ext)
  why = sprintf(['%s.m in %s stands for the MEX file %s.%s, for %s, which %s does not load: this folder is ' ...
                 'the bundle for another host; %s needs %s.'], name, folder, name, ext, kivcheck_system(ext), ...
                host, host, here);
else
  why = sprintf('%s.m in %s stands for the MEX file %s, which is not there.', name, folder, here);
end
error(['kiv:' name ':notLoaded'], '%s is not loaded: %s %s kivcheck tells what it finds here.', ...
      name, why, bundles);
end

function ext = beside(folder, name)
% The extension of the MEX file NAME in FOLDER: this host's when it is
% there, else the first other one found, else ''.
ext = '';
for candidate = [{mexext}, setdiff({'mex', 'mexa64', 'mexw64', 'mexmaci64', 'mexmaca64'}, {mexext})]
  if kivcheck_isfile(fullfile(folder, [name '.' candidate{1}]))
    ext = candidate{1};
    return;
  end
end
end

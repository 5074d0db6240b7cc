function [file, unused] = kivsetup_store(create)
%KIVSETUP_STORE Where the lab's library is remembered for this user.
%   FILE = KIVSETUP_STORE() is the copy of the lab's library that
%   kivsetup('library', FILE) keeps in the user's preferences folder
%   (prefdir): kivcontrol there in MATLAB, .kivcontrol in Octave, whose
%   prefdir is the home folder. KIVSETUP_STORE(true) also makes the folder.
%   [FILE, UNUSED] = KIVSETUP_STORE() also gives the name the copy is kept
%   under while the simulated board is in use: kivsetup never puts that
%   one back by itself.
if exist('OCTAVE_VERSION', 'builtin') == 5
  folder = fullfile(prefdir, '.kivcontrol');
else
  folder = fullfile(prefdir, 'kivcontrol');
end
if nargin > 0 && create && exist(folder, 'dir') ~= 7
  [made, message] = mkdir(folder);
  if ~made
    error('kiv:kivsetup:notRemembered', 'The folder %s for the lab''s library could not be made: %s', folder, message);
  end
end
file = fullfile(folder, kivsetup_library_name());
unused = [file '.unused'];
end

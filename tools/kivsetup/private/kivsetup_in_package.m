function yes = kivsetup_in_package(folder)
%KIVSETUP_IN_PACKAGE True when FOLDER belongs to the installed Octave package.
yes = exist(fullfile(folder, 'packinfo'), 'dir') == 7;
end

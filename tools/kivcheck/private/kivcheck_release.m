function name = kivcheck_release(folder)
%KIVCHECK_RELEASE kivcontrol-<version>, the version read from the Contents.m in FOLDER.
name = 'kivcontrol-<version>';
contents = fullfile(folder, 'Contents.m');
if kivcheck_isfile(contents)
  version = regexp(fileread(contents), '% Version (\S+)', 'tokens', 'once');
  if ~isempty(version)
    name = ['kivcontrol-' version{1}];
  end
end
end

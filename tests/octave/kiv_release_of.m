function name = kiv_release_of (folder)
  % kivcontrol-<version>, the version of the Contents.m in folder.
  version = regexp (fileread (fullfile (folder, "Contents.m")), '% Version (\S+)', "tokens", "once");
  name = ["kivcontrol-" version{1}];
endfunction

function folder = kiv_fixture_folder (from, ext, parent)
  % A new folder under PARENT holding copies of the nineteen gateways of
  % the folder FROM (files <name>.<ext>) and kivinit's help file, which is
  % what which finds when this host cannot load files of EXT.
  persistent serial = 0;
  serial += 1;
  folder = fullfile (parent, sprintf ("mex%d", serial));
  mkdir (folder);
  names = {"kivinit", "kivclose", "kivreset", "kivrun", "QMStat", ...
           "kivgettrace", "kivgetlevel", ...
           "kivgetposition", "kivgetcursorpos", "kivusemouse", "kivoffset", "kivzero", ...
           "kivsetwindow", "kivsetnoise", "kivgetnoise", ...
           "kivword", "kivbit", "kivpulse", "kivanalogout"};
  for k = 1:numel (names)
    copyfile (fullfile (from, [names{k} "." ext]), folder);
  end
  copyfile (fullfile (from, "kivinit.m"), folder);
end

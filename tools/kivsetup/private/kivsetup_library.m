function kivsetup_library(folder, ~, varargin)
%KIVSETUP_LIBRARY kivsetup('library', FILE) and kivsetup('library', 'simulated').
%   FILE, checked by kivcheck against the MEX files beside kivsetup,
%   goes in place of the library there (behind the kivtrace proxy, when
%   that is in place) and is remembered for this user
%   (a copy in the preferences folder), so that kivsetup puts it back in
%   a new bundle or after a new pkg install. It must be a lab's
%   KivControl: not the simulated board, nor the kivtrace proxy.
%   'simulated' puts the simulated board shipped in sim/ back and keeps
%   the lab's remembered library aside, no longer put back by kivsetup;
%   'remembered' puts that library back in place and remembers it again.
if isempty(varargin)
  error('kiv:kivsetup:noFile', ['kivsetup(''library'', FILE) puts the lab''s KivControl FILE in place; ' ...
        'kivsetup(''library'', ''simulated'') the simulated board.']);
end
if numel(varargin) > 1
  error('kiv:kivsetup:tooManyInputs', 'kivsetup(''library'', FILE) takes one file name.');
end
file = file_name(varargin{1});
gateways = kivsetup_gateways(folder);
target = kivsetup_target(gateways);
if strcmp(file, 'simulated')
  simulator = fullfile(gateways, 'sim', kivsetup_library_name());
  if ~kivcheck_isfile(simulator)
    error('kiv:kivsetup:noSimulator', 'The simulated board is not in %s: unpack the release again to have it back.', ...
          fileparts(simulator));
  end
  kivsetup_place(simulator, target);
  set_aside();
  report = kivsetup_check(gateways);
else
  [remembered, unused] = kivsetup_store();
  if strcmp(file, 'remembered')
    file = remembered_file(remembered, unused);
  end
  report = kivsetup_check(gateways, file);
  left = sprintf('The library in %s is left as it was.', gateways);
  if report.proxy
    error('kiv:kivsetup:proxy', ['%s is the kivtrace proxy, not a lab''s KivControl. %s ' ...
          'Put the lab''s own library in place, then the proxy in front of it as trace/README.txt says.'], file, left);
  end
  if ~report.ok
    kivsetup_refuse(report, left);
  end
  if report.standalone
    % kivcheck judged FILE on its own: it is of the other system's format.
    kivsetup_refuse_system(report, file, gateways, left, 'Put the lab''s KivControl for this system in place.');
  end
  if report.simulated
    error('kiv:kivsetup:simulated', ['%s is the simulated board shipped with the toolbox, not a lab''s KivControl. ' ...
          '%s kivsetup(''library'', ''simulated'') puts the simulated board in place.'], file, left);
  end
  remembered = kivsetup_store(true);
  if ~strcmp(file, remembered)
    kivsetup_place(file, remembered);
  end
  if ~strcmp(file, target)
    kivsetup_place(file, target);
  end
  if strcmp(file, unused)
    delete(unused);  % remembered again under its own name
  end
  report = kivsetup_check(gateways);
  if any(strcmp(file, {remembered, unused}))
    fprintf('The lab''s library remembered in %s is in place as %s: kivsetup puts it back in a new release.\n', ...
            remembered, target);
  else
    fprintf('%s is in place as %s, and remembered in %s: kivsetup puts it back in a new release.\n', ...
            file, target, remembered);
  end
end
if ~report.ok
  kivsetup_refuse(report, sprintf('%s is in place, but the MEX files will not use it as it stands.', target));
end
fprintf('%s\n', kivsetup_describe(report));
end

function set_aside()
% The lab's remembered library renamed to the name kivsetup does not put
% back by itself, so that trying the simulated board loses no library.
[remembered, unused] = kivsetup_store();
if ~kivcheck_isfile(remembered)
  return;
end
[moved, message] = movefile(remembered, unused, 'f');
if ~moved
  error('kiv:kivsetup:notSetAside', ['The simulated board is in place, but the lab''s library remembered in %s ' ...
        'could not be renamed %s: %s. kivsetup puts it back in a new release until it is.'], ...
        remembered, unused, message);
end
fprintf(['The lab''s library remembered in %s is kept as %s, and kivsetup no longer puts it back; ' ...
         'kivsetup(''library'', ''remembered'') does.\n'], remembered, unused);
end

function file = remembered_file(remembered, unused)
% The library kivsetup('library', 'remembered') names: the one remembered
% (a library put in place after 'simulated' is the newer one), else the
% one kept aside by kivsetup('library', 'simulated').
if kivcheck_isfile(remembered)
  file = remembered;
elseif kivcheck_isfile(unused)
  file = unused;
else
  error('kiv:kivsetup:noneRemembered', ['kivsetup(''library'', ''remembered''): no lab''s library is remembered ' ...
        'for this user (in %s). kivsetup(''library'', FILE) puts one in place and remembers it.'], fileparts(remembered));
end
end

function file = file_name(file)
% FILE as an absolute file name, or the word 'simulated' or 'remembered'.
if isa(file, 'string') && numel(file) == 1
  file = char(file);
end
if ~ischar(file) || isempty(file) || size(file, 1) ~= 1
  error('kiv:kivsetup:notFileName', 'kivsetup(''library'', FILE): FILE must be the name of a library file, as text.');
end
if any(strcmp(file, {'simulated', 'remembered'}))
  return;
end
if exist(file, 'dir') == 7
  error('kiv:kivsetup:isFolder', 'kivsetup(''library'', FILE): %s is a folder; name the library file in it.', file);
end
absolute = file(1) == '/' || file(1) == '\' || (numel(file) > 1 && file(2) == ':');
if ~absolute
  file = fullfile(pwd, file);
end
if ~kivcheck_isfile(file)
  error('kiv:kivsetup:noSuchFile', 'kivsetup(''library'', FILE): there is no file %s.', file);
end
end

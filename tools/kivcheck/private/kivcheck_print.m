function kivcheck_print(r)
%KIVCHECK_PRINT Prints a kivcheck report: a few plain lines and a verdict.
%   The last line says that every MEX file will load, or gives the first
%   problem, which says what to do; further problems come above it.
present = ~cellfun('isempty', {r.gateways.file});
names = {r.gateways.name};
fprintf('kivcheck\n');
if isempty(r.folder)
  fprintf('  MEX files   none on the path\n');
else
  line = sprintf('%s: %d of the %d', r.folder, sum(present), numel(present));
  if ~isempty(r.ext)
    line = sprintf('%s (.%s)', line, r.ext);
  end
  if any(~present) && any(present)
    line = sprintf('%s (not there: %s)', line, kivcheck_list(names(~present)));
  end
  fprintf('  MEX files   %s\n', line);
end
if ~isempty(r.library)
  found = '';
  if ~isempty(r.where)
    found = [', found ' r.where];
  end
  fprintf('  KivControl  %s%s\n', r.library, found);
  fprintf('              %s\n', describe(r));
  if r.proxy
    if isempty(r.real)
      fprintf('              the kivtrace proxy\n');
    else
      fprintf('              the kivtrace proxy, in front of %s\n', r.real);
    end
  end
  if r.simulated
    fprintf('              the simulated board shipped with the toolbox (it exports KivSim_*)\n');
  end
elseif ~isempty(r.passedover)
  % It is there, but the loader cannot use it.
  fprintf('  KivControl  %s, passed over by the loader\n', r.passedover);
  fprintf('              %s\n', describe(r));
elseif ~isempty(r.searched)
  fprintf('  KivControl  not found; looked in\n');
  fprintf('                %s\n', r.searched{:});
end
loading = [r.gateways.loads];
if r.standalone
  present(:) = false;
end
if any(present) && ~isempty(r.library)
  if isempty(r.ext) || strcmp(r.ext, r.mexext) || ~any(loading)
    fprintf('  Loading     %d of %d MEX files\n', sum(loading), sum(present));
  else
    % Another system's MEX files (those of this system for the other host
    % load nowhere here): whether they load there, not here.
    fprintf('  Loading     %d of %d MEX files, in %s\n', sum(loading), sum(present), kivcheck_system(r.ext));
  end
end
for k = 1:numel(r.notes)
  fprintf('  Note: %s\n', r.notes{k});
end
for k = 2:numel(r.problems)
  fprintf('  Problem: %s\n', r.problems{k});
end
if r.ok
  if any(present)
    fprintf('All %d MEX files here will load%s\n', sum(present), simulated_part(r));
  else
    fprintf('%s exports all eighteen operations and three variables as it must%s\n', file_part(r.library), ...
            simulated_part(r));
  end
else
  fprintf('%s\n', r.problems{1});
end
end

function text = simulated_part(r)
% The end of the verdict: '.', or that the library is the simulator and
% what a rig needs instead.
if ~r.simulated
  text = '.';
elseif r.standalone || ~any(~cellfun('isempty', {r.gateways.file}))
  text = ['; it is the simulated board shipped with the toolbox, not a lab''s KivControl: ' ...
          'for a rig, check the lab''s own library and put it in place with kivsetup(''library'', FILE).'];
elseif r.proxy
  text = sprintf([', through the kivtrace proxy, against the simulated board shipped with the toolbox, ' ...
                  'not a lab''s KivControl: for a rig, put the lab''s library in place of %s.'], file_part(r.real));
else
  text = [', against the simulated board shipped with the toolbox, not a lab''s KivControl: ' ...
          'for a rig, put the lab''s library in place with kivsetup(''library'', FILE).'];
end
end

function text = describe(r)
switch r.format
  case 'PE'
    text = 'Windows DLL';
  case 'ELF'
    text = 'Linux shared object';
  otherwise
    text = 'not a library';
end
if ~isempty(r.format)
  text = sprintf('%s, %s', text, r.machine);
end
end

function name = file_part(path)
[~, base, ext] = fileparts(path);
name = [base ext];
end

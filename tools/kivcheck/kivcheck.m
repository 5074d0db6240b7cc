function report = kivcheck(varargin)
%KIVCHECK Check that the MEX files will load against KivControl.
%   kivcheck
%   kivcheck(file)
%   report = kivcheck(...)
%
%   kivcheck with no input checks the installation that this MATLAB or
%   Octave would use: the folder of the kivinit MEX file on the path, which
%   of the nineteen MEX files are there, and the KivControl library they
%   would bind, looked for where the loader looks: on Windows beside the
%   MEX files, the Windows folders, the current folder, then PATH; on
%   Linux LD_LIBRARY_PATH, the RUNPATH the MEX files record (their own
%   folder), /etc/ld.so.conf and the system folders, in the loader's
%   order, so a library on LD_LIBRARY_PATH wins over the one beside them.
%   (The loader reads LD_LIBRARY_PATH when MATLAB starts, kivcheck when it
%   runs: a setenv in between is seen by kivcheck alone.)
%   It reports the library's format (Windows DLL or Linux shared object)
%   and machine, whether it exports each of KivControl's eighteen
%   operations and three variables as a function or as data, and, for
%   each MEX file, whether every name that it imports from KivControl
%   (read from its own import table) is there. A library of the wrong
%   class or machine that the loader passes over is named, with the build
%   that is needed. MEX files of this system but for the other host
%   (MATLAB's .mexa64 files in Octave, Octave's .mex files in MATLAB) will
%   not run: the verdict says so, and which bundle to use. So does it of
%   MEX files for another system (.mexw64 files on Linux, say), which are
%   read as files only and checked against the library of their system.
%   In the installed Octave package, a note says where a lab's own
%   libKivControl.so goes: the package's architecture folder, beside the
%   MEX files.
%
%   kivcheck(file) checks a candidate library before it is put in place,
%   against the MEX files found on the path when they are of its format,
%   and on its own otherwise, so a Windows DLL can be checked on Linux.
%
%   When the library is the kivtrace proxy (it exports KivTrace_Proxy),
%   the library it forwards to is found and checked too, and a name counts
%   as exported when the proxy has it or forwards it to a library that has.
%
%   The simulated board shipped with the toolbox (it exports KivSim_*
%   functions as well as KivControl's names) is named as such, in front
%   of the proxy or not: the verdict says that the MEX files will load
%   against the simulator, not a lab's KivControl, and that for a rig
%   kivsetup('library', FILE) puts the lab's library in place.
%
%   kivcheck only reads files: it never loads the library, whose code may
%   drive hardware, nor the MEX files. It is plain MATLAB, so it runs where
%   the MEX files will not load. A file that is empty, cut short, damaged
%   or not a library gives a problem sentence; nothing else stops it. It
%   reads only the parts of a file that its tables point to, with limits
%   no real library reaches, so any file of up to 512 MB is judged in
%   about a second; a table that points outside the file, or outside every
%   section or segment, is reported as damaged.
%
%   Printed, the report ends with one line: that every MEX file will load,
%   or what stops them, for example
%     KivControl.dll lacks get_Noise and Usemouse: kivgetposition and
%     kivgetnoise will not load.
%
%   With an output nothing is printed; report is a struct with fields
%     ok        true exactly when every MEX file present will load against
%               the library in this host, and every name is the kind it
%               must be
%     library   the library's path, or '' when none was found
%     format    'PE', 'ELF', or '' when it is neither or none was found
%     machine   'x86-64', 'x86', 'arm64', 'arm', ..., or 'unknown'
%     missing   cell row: the KivControl names a MEX file needs and the
%               library lacks
%     wrongkind cell row: names exported as data where a function is
%               needed, or the other way round
%     problems  cell row: one sentence per problem; a sentence about a
%               missing name or a wrong library names the MEX files it
%               stops from loading
%     notes     cell row: other findings (files the loader passes over,
%               MEX files for another system, the Octave package's
%               folder for a lab's own library)
%     folder    the folder of the MEX files, or ''
%     mexext    this host's MEX extension
%     ext       the extension of the MEX files found ('mexw64', ...)
%     gateways  struct array: name, file ('' when absent), imports,
%               missing, loads (true when it will load: in this host,
%               or, for MEX files of another system, in theirs; a name
%               of the wrong kind does not stop a load)
%     searched  cell row: the folders looked in, in order
%     where     where the loader finds the library ('beside the MEX
%               files', 'on LD_LIBRARY_PATH', 'on PATH', ...), or ''
%     proxy     true when the library is the kivtrace proxy
%     simulated true when the library the MEX files reach (behind the
%               proxy, when it is the proxy) is the simulated board
%     real      the library the proxy forwards to, or ''
%     standalone true when the library was checked on its own, with no
%               MEX files of its format on the path
%     passedover the file of the library's name that the loader passes
%               over (of another class or machine) when it finds no
%               other, or ''; format and machine are then that file's
%
%   Errors:
%     kiv:kivcheck:tooManyInputs  more than one input.
%     kiv:kivcheck:notFileName    the input is not a file name.
%     kiv:kivcheck:noSuchFile     there is no file of that name.
%     kiv:kivcheck:isFolder       the input names a folder, not a file.
%
%   See also kivinit, Contents.
if nargin > 1
  error('kiv:kivcheck:tooManyInputs', 'kivcheck takes no input, or the file name of one library.');
end
candidate = '';
if nargin == 1
  candidate = file_name(varargin{1});
end
result = check(candidate);
if nargout > 0
  report = result;
else
  kivcheck_print(result);
end
end

function file = file_name(file)
% The candidate's absolute path; a wrong call is an error.
if isa(file, 'string') && numel(file) == 1
  file = char(file);
end
if ~ischar(file) || isempty(file) || size(file, 1) ~= 1
  error('kiv:kivcheck:notFileName', 'kivcheck(file): file must be the name of a library file, as text.');
end
if exist(file, 'dir') == 7
  error('kiv:kivcheck:isFolder', 'kivcheck(file): %s is a folder; name the library file in it.', file);
end
absolute = file(1) == '/' || file(1) == '\' || (numel(file) > 1 && file(2) == ':');
if ~absolute
  file = fullfile(pwd, file);
end
if isempty(dir(file))
  error('kiv:kivcheck:noSuchFile', 'kivcheck(file): there is no file %s.', file);
end
end

function r = check(candidate)
% The whole check: installation, library, proxy, exports, gateways.
[interface, kinds, users] = kivcheck_interface();
gateway_names = kivcheck_gateways();
r = struct('ok', false, 'library', '', 'format', '', 'machine', 'unknown', ...
           'missing', {{}}, 'wrongkind', {{}}, 'problems', {{}}, 'notes', {{}}, ...
           'folder', '', 'mexext', mexext, 'ext', '', ...
           'gateways', struct('name', gateway_names, 'file', '', 'imports', {{}}, 'missing', {{}}, 'loads', false), ...
           'searched', {{}}, 'where', '', 'proxy', false, 'real', '', 'standalone', false, 'passedover', '', ...
           'simulated', false);
inst = kivcheck_installation();
r.folder = inst.folder;
r.ext = inst.ext;
[r.gateways.file] = inst.files{:};
present = ~cellfun('isempty', inst.files);
readable = present & cellfun(@(i) isempty(i) || isempty(i.problems), inst.infos);

if isempty(candidate) && ~any(present)
  if isempty(inst.folder)
    r.problems{end + 1} = 'No kivinit MEX file is on the path: add the folder that holds the MEX files with addpath.';
  else
    r.problems{end + 1} = sprintf('%s holds kivinit''s help file but no kivinit MEX file: the MEX files are not there.', inst.folder);
  end
  r = finish(r, present, readable, true, inst);
  return;
end
if inst.otherhost
  r.problems{end + 1} = other_host_sentence(inst);
elseif ~isempty(inst.ext) && ~strcmp(inst.ext, inst.hostext)
  % MEX files for another system: none of them runs in this host, which
  % the verdict says first; they are still checked against their library,
  % and each one's loads says whether it will load in its own system.
  r.problems{end + 1} = other_host_sentence(inst);
  r.notes{end + 1} = sprintf('The MEX files in %s are .%s files, for %s; this host loads .%s files, so they were read as files only.', ...
                             inst.folder, inst.ext, kivcheck_system(inst.ext), inst.hostext);
end
package = package_folder(inst.folder);
if ~isempty(package) && ~isempty(inst.library)
  r.notes{end + 1} = sprintf(['This is the Octave package %s: a lab''s own %s goes into %s, the package''s architecture ' ...
                              'folder, in place of the simulated board; pkg uninstall %s deletes it with the package. ' ...
                              'kivsetup(''library'', FILE) puts it there, and kivsetup puts it back after a new install.'], ...
                             package, inst.library, inst.folder, package);
end

% The library: the candidate, or the one the loader would find.
if isempty(candidate)
  if isempty(inst.library)
    r.problems{end + 1} = sprintf('No MEX file in %s could be read to tell which KivControl library it needs.', inst.folder);
    r = finish(r, present, readable, true, inst);
    return;
  end
  [library_path, r.searched, skipped, r.where, lib, passed] = kivcheck_search(inst.library, inst.format, inst.folder, ...
                                                                 inst.rpath, inst.runpath, inst.machine, inst.bits);
  if isempty(library_path) && ~isempty(passed)
    % The file is there, but of another class or machine: say so of the
    % first the loader passed over, as of a candidate of that kind; notes
    % name any others.
    r.notes = [r.notes, skipped(2:end)];
    [r.passedover, r.format, r.machine] = deal(passed(1).path, passed(1).format, passed(1).machine);
    r.problems{end + 1} = [build_sentence(passed(1).path, passed(1), 'shared object, which the loader passes over', ...
                                          struct('bits', inst.bits, 'machine', inst.machine, 'host', inst.host)), '.'];
    r = finish(r, present, readable, true, inst);
    return;
  end
  r.notes = [r.notes, skipped];
  if isempty(library_path)
    r.problems{end + 1} = not_found_sentence(inst);
    r = finish(r, present, readable, true, inst);
    return;
  end
else
  library_path = candidate;
  lib = [];
end
r.library = library_path;
if isempty(lib)
  lib = kivcheck_binary(library_path);
end
r.format = lib.format;
r.machine = lib.machine;

% What the library must be: what the gateways are, or, with no gateways of
% its format on the path, a 64-bit x86 library of the format it has.
expected = struct('format', inst.format, 'machine', inst.machine, 'bits', inst.bits, 'host', inst.host);
if ~isempty(candidate) && ~isempty(lib.format) && ~strcmp(inst.format, lib.format)
  if ~isempty(inst.format)
    r.notes{end + 1} = sprintf('The MEX files in %s are %s MEX files, so %s was checked on its own, as a library for %s.', ...
                               inst.folder, system_word(inst.format), lib.name, host_of(lib.format));
  end
  r.standalone = true;
  expected = struct('format', lib.format, 'machine', 'x86-64', 'bits', 64, 'host', host_of(lib.format));
  present = false(size(present));
  readable = present;
end
if isempty(expected.format)
  expected = struct('format', 'ELF', 'machine', 'x86-64', 'bits', 64, 'host', host_of('ELF'));
end

% With no MEX files to read, what they would do is said as such.
judged = 'will';
if ~any(present)
  judged = 'would';
end
sentences = unusable_sentences(lib, expected, judged);
if ~isempty(sentences)
  r.problems = [r.problems, sentences];
  r = finish(r, present, readable, true, inst);
  return;
end

% The kivtrace proxy: its own names and those of the library behind it.
stop_all = false;
unreached = struct('dll', '', 'names', {{}});
names = lib.exports.names;
name_kinds = lib.exports.kinds;
if any(strcmp(names, 'KivTrace_Proxy'))
  r.proxy = true;
  [names, name_kinds, r, stop_all, unreached] = behind_proxy(lib, r, expected, interface);
else
  direct = ~strcmp(name_kinds, 'forward');
  names = names(direct);
  name_kinds = name_kinds(direct);
  r.simulated = is_simulated(names);
end

% The gateways: what each imports, and what of it the library lacks. With
% no gateways to read, the interface's own list of users stands in.
imports_of = cell(1, numel(gateway_names));
for k = 1:numel(gateway_names)
  if present(k)
    imports_of{k} = kivcheck_imports(inst.infos{k}, inst.library);
  else
    imports_of{k} = interface(cellfun(@(u) any(strcmp(u, gateway_names{k})), users));
  end
end
if ~any(present)
  counted = true(size(present));
else
  counted = readable;
end
lacking = {};
wrong = {};
for k = find(counted)
  needs = imports_of{k};
  r.gateways(k).imports = needs;
  [there, at] = ismember(needs, names);
  r.gateways(k).missing = needs(~there);
  lacking = [lacking, needs(~there)]; %#ok<AGROW>
  for n = find(there)
    must = kinds(strcmp(interface, needs{n}));
    have = name_kinds{at(n)};
    if ~isempty(must) && any(strcmp(have, {'function', 'data'})) && ~strcmp(must{1}, have)
      wrong{end + 1} = needs{n}; %#ok<AGROW>
    end
  end
end
r.missing = order_names(unique(lacking), interface);
r.wrongkind = order_names(unique(wrong), interface);
if ~isempty(unreached.names) && ~stop_all
  lost = order_names(unreached.names, interface);
  stopped = gateway_names(counted & cellfun(@(g) any(ismember(g, lost)), imports_of));
  r.problems{end + 1} = sprintf('%s is the kivtrace proxy and forwards %s to %s, which was not found beside it: %s %s not load.', ...
                                lib.name, kivcheck_list(lost), unreached.dll, kivcheck_list(stopped), judged);
  lacking_here = setdiff(r.missing, lost);
else
  lacking_here = r.missing;
end
if stop_all || isempty(lacking_here)
  % Nothing more to say: a sentence above already names what stops loading.
elseif ~any(ismember(interface, names))
  r.problems{end + 1} = sprintf('%s exports none of KivControl''s operations and variables: none of the MEX files %s load against it. %s', ...
                                lib.name, judged, needed_sentence(order_names(lacking_here, interface), interface, kinds, ...
                                                                  gateway_names(counted), imports_of(counted)));
else
  lacking_here = order_names(lacking_here, interface);
  stopped = gateway_names(counted & cellfun(@(g) any(ismember(g, lacking_here)), imports_of));
  r.problems{end + 1} = sprintf('%s lacks %s: %s %s not load.', lib.name, kivcheck_list(lacking_here), ...
                                kivcheck_list(stopped), judged);
end
for k = 1:numel(r.wrongkind)
  name = r.wrongkind{k};
  hit = gateway_names(counted & cellfun(@(g) any(strcmp(g, name)), imports_of));
  r.problems{end + 1} = wrong_kind_sentence(lib.name, name, kinds{strcmp(interface, name)}, hit, judged, expected.host);
end
unused = interface(~ismember(interface, [names, r.missing]));
if ~isempty(unused)
  r.notes{end + 1} = sprintf('%s lacks %s, which none of the MEX files here imports.', lib.name, ...
                             kivcheck_list(order_names(unused, interface)));
end
if ~any(present)
  for k = 1:numel(r.gateways)
    r.gateways(k).missing = {};
  end
end
r = finish(r, present, readable, stop_all, inst);
end

function r = finish(r, present, readable, stop_all, inst)
% Each gateway's verdict, the damaged MEX files' sentences, ok, row lists.
for k = 1:numel(r.gateways)
  g = r.gateways(k);
  r.gateways(k).loads = present(k) && readable(k) && ~stop_all && ~isempty(r.library) ...
      && isempty(g.missing) && ~inst.otherhost;
end
if any(present)
  r.problems = [r.problems, inst.problems];
end
r.ok = isempty(r.problems);
for field = {'missing', 'wrongkind', 'problems', 'notes', 'searched'}
  r.(field{1}) = reshape(r.(field{1}), 1, []);
end
end

function [names, kinds, r, stop_all, unreached] = behind_proxy(lib, r, expected, interface)
% The names a gateway finds through the kivtrace proxy. On Linux the proxy
% leaves some names undefined and needs the real library (DT_NEEDED), so
% the loader finds those there; what the proxy itself needs from it must
% be there, or the proxy does not load. On Windows the proxy forwards
% names to the real DLL ('KivControl-real.nChans'); a forwarded name
% counts when the real DLL exports it. Windows looks for the real DLL only
% when a gateway binds a forwarded name, so without it just the gateways
% that import those names fail (UNREACHED: the DLL and those names), unless
% the proxy imports from it itself.
stop_all = false;
unreached = struct('dll', '', 'names', {{}});
folder = fileparts(lib.path);
names = lib.exports.names;
kinds = lib.exports.kinds;
forwards = lib.exports.forwards;
if strcmp(lib.format, 'ELF')
  wanted = lib.needed(~cellfun('isempty', regexpi(lib.needed, 'kivcontrol', 'once')));
  wanted = setdiff(wanted, {lib.name, lib.soname});
else
  targets = regexp(forwards(strcmp(kinds, 'forward')), '^(.*)\.[^.]*$', 'tokens', 'once');
  dlls = cellfun(@(t) [t{1} '.dll'], targets(~cellfun('isempty', targets)), 'UniformOutput', false);
  dlls = [dlls, {lib.imports.dll}];
  wanted = unique(dlls(~cellfun('isempty', regexpi(dlls, 'kivcontrol', 'once'))));
  wanted = wanted(~strcmpi(wanted, lib.name));
  direct = ~strcmp(kinds, 'forward');
  [names, kinds, forwarded_names, forwards] = deal(names(direct), kinds(direct), names(~direct), forwards(~direct));
end
if isempty(wanted)
  r.notes{end + 1} = sprintf('%s carries the kivtrace proxy''s marker but names no real library behind it.', lib.name);
  return;
end
real_name = wanted{1};
[real_path, ~, ~, ~, real] = kivcheck_search(real_name, lib.format, folder, lib.rpath, lib.runpath, ...
                                              expected.machine, expected.bits, 'beside the proxy');
if isempty(real_path) && strcmp(lib.format, 'PE') && ~any(strcmpi({lib.imports.dll}, real_name))
  unreached = struct('dll', real_name, 'names', {forwarded_names});
  return;
end
if isempty(real_path)
  if kivcheck_isfile(fullfile(folder, real_name))
    r.problems{end + 1} = sprintf(['%s is the kivtrace proxy; %s is beside it, but the proxy records no RUNPATH ' ...
                                   '$ORIGIN, so the loader does not look there: none of the MEX files will load.'], lib.name, real_name);
  else
    r.problems{end + 1} = sprintf('%s is the kivtrace proxy and needs %s, which was not found beside it: none of the MEX files will load.', ...
                                  lib.name, real_name);
  end
  stop_all = true;
  return;
end
r.real = real_path;
if isempty(real)
  real = kivcheck_binary(real_path);
end
sentences = unusable_sentences(real, expected, 'will');
if ~isempty(sentences)
  r.problems = [r.problems, strcat('Behind the kivtrace proxy: ', sentences)];
  stop_all = true;
  return;
end
real_direct = ~strcmp(real.exports.kinds, 'forward');
real_names = real.exports.names(real_direct);
real_kinds = real.exports.kinds(real_direct);
r.simulated = is_simulated(real_names);
if strcmp(lib.format, 'ELF')
  own = lib.undefined.names(ismember(lib.undefined.names, interface) | strcmp(lib.undefined.from, real_name));
  extra = ~ismember(real_names, names);
  names = [names, real_names(extra)];
  kinds = [kinds, real_kinds(extra)];
else
  own = {};
  for k = 1:numel(lib.imports)
    if strcmpi(lib.imports(k).dll, real_name)
      own = [own, lib.imports(k).names]; %#ok<AGROW>
    end
  end
  stem = regexprep(real_name, '\.dll$', '', 'ignorecase');
  for k = 1:numel(forwarded_names)
    target = regexp(forwards{k}, '^(.*)\.([^.]*)$', 'tokens', 'once');
    if isempty(target) || ~strcmpi(target{1}, stem)
      continue;
    end
    hit = find(strcmp(real_names, target{2}), 1);
    if ~isempty(hit)
      names{end + 1} = forwarded_names{k}; %#ok<AGROW>
      kinds{end + 1} = real_kinds{hit}; %#ok<AGROW>
    end
  end
end
absent = setdiff(own, real_names);
if ~isempty(absent)
  r.problems{end + 1} = sprintf('%s, behind the kivtrace proxy, lacks %s, which the proxy itself needs: none of the MEX files will load.', ...
                                real.name, kivcheck_list(order_names(absent, interface)));
  stop_all = true;
end
end

function sentences = unusable_sentences(lib, expected, judged)
% Why no gateway can load against LIB, or {} when it is the right kind of file.
sentences = {};
if ~isempty(lib.problems)
  sentences = lib.problems;
  return;
end
if ~strcmp(lib.format, expected.format)
  sentences{end + 1} = sprintf('%s is a %s, not a %s: none of the MEX files %s load against it.', ...
                               lib.name, format_word(lib.format), format_word(expected.format), judged);
  return;
end
if ~strcmp(lib.kind, 'library')
  sentences{end + 1} = sprintf('%s is %s, not a %s: none of the MEX files %s load against it.', ...
                               lib.name, kind_word(lib.kind), format_word(lib.format), judged);
  return;
end
if lib.bits ~= expected.bits || ~strcmp(lib.machine, expected.machine)
  if strcmp(lib.format, 'PE')
    shape = 'DLL';
  else
    shape = 'shared object';
  end
  sentences{end + 1} = [build_sentence(lib.name, lib, shape, expected), '.'];
end
end

function text = build_sentence(name, lib, shape, expected)
% That NAME, of LIB's class and machine, is not what the host needs.
text = sprintf('%s is a %d-bit (%s) %s; %d-bit %s needs a %d-bit (%s) build of it', ...
               name, lib.bits, lib.machine, shape, expected.bits, expected.host, ...
               expected.bits, machine_word(expected.machine, lib.format));
end

function text = needed_sentence(needed, interface, kinds, gateway_names, imports_of)
% The names NEEDED, operations then variables, each with the MEX files
% (of GATEWAY_NAMES, whose imports are IMPORTS_OF) that need it.
is_data = ismember(needed, interface(strcmp(kinds, 'data')));
parts = {};
for group = {{'operations', needed(~is_data)}, {'variables', needed(is_data)}}
  [word, names] = group{1}{:};
  if isempty(names)
    continue;
  end
  entries = cell(size(names));
  for k = 1:numel(names)
    users = gateway_names(cellfun(@(g) any(strcmp(g, names{k})), imports_of));
    entries{k} = sprintf('%s (%s)', names{k}, kivcheck_list(users));
  end
  parts{end + 1} = sprintf('the %s %s', word, kivcheck_list(entries)); %#ok<AGROW>
end
text = sprintf('They need %s.', strjoin(parts, ', and '));
end

function text = wrong_kind_sentence(library, name, must, users, judged, host)
% What a name of the wrong kind does: the loader binds it all the same,
% so the MEX files load; what they then do in the host: wrong results,
% an error, or a crash.
list = kivcheck_list(users);
if numel(users) == 1
  [they, them, their] = deal('it', 'it', 'its');
else
  [they, them, their] = deal('they', 'them', 'their');
end
if strcmp(must, 'data') && strcmp(name, 'nChans')
  % The channel count read from code is garbage: mostly out of range,
  % which the gateways refuse with an error; a count in range gives
  % blocks of the wrong shape.
  text = sprintf(['%s exports %s as a function, not as data: %s %s load, but %s read the function''s code ' ...
                  'as the channel count %s, so in %s %s %s fail with an error, or give wrong results ' ...
                  'should that count be in range.'], ...
                 library, name, list, judged, judged, name, host, they, judged);
elseif strcmp(must, 'data')
  text = sprintf(['%s exports %s as a function, not as data: %s %s load, but %s read the function''s code ' ...
                  'as the value of %s, so %s results in %s %s be wrong.'], ...
                 library, name, list, judged, judged, name, their, host, judged);
else
  text = sprintf(['%s exports %s as data, not as a function: %s %s load, but calling %s %s run data as code, ' ...
                  'which crashes %s.'], library, name, list, judged, them, judged, host);
end
end

function text = other_host_sentence(inst)
% MEX files of this system for the other host: which bundle to use.
if strcmp(inst.hostext, 'mex')
  here = 'Octave';
  if ispc
    bundle = 'the Octave package (%s.tar.gz)';
  else
    bundle = 'the Octave bundle (%s-linux-x86_64-octave.tar.gz) or the Octave package';
  end
else
  here = 'MATLAB';
  if ispc
    bundle = 'the MATLAB bundle (%s-win64.zip)';
  else
    bundle = 'the MATLAB bundle (%s-linux-x86_64-matlab.tar.gz)';
  end
end
bundle = sprintf(bundle, kivcheck_release(inst.folder));
text = sprintf('The MEX files in %s are .%s files, for %s: %s does not load them, so none of them will run here; use %s.', ...
               inst.folder, inst.ext, kivcheck_system(inst.ext), here, bundle);
end

function name = package_folder(folder)
% The name of the installed Octave package whose architecture folder is
% FOLDER, or ''.
name = '';
if isempty(folder) || exist('OCTAVE_VERSION', 'builtin') ~= 5
  return;
end
try
  installed = pkg('list');
catch
  return;
end
for k = 1:numel(installed)
  prefix = installed{k}.archprefix;
  if ~isempty(prefix) && strncmp(folder, [prefix filesep], numel(prefix) + 1)
    name = installed{k}.name;
    return;
  end
end
end

function text = not_found_sentence(inst)
% What to do when the loader would find no KivControl.
if strcmp(inst.format, 'PE')
  variable = 'PATH';
else
  variable = 'LD_LIBRARY_PATH';
end
text = sprintf('%s was not found, so none of the MEX files will load: put it beside them in %s, or in a folder on %s.', ...
               inst.library, inst.folder, variable);
end

function yes = is_simulated(names)
% The simulated board exports its own KivSim_* functions, which kivsim
% calls; no lab's KivControl does.
yes = any(strncmp(names, 'KivSim_', 7));
end

function names = order_names(names, interface)
% KivControl's names in the interface's order, then any others sorted.
names = reshape(names, 1, []);
[known, at] = ismember(names, interface);
[~, order] = sort(at(known));
known_names = names(known);
others = sort(names(~known));
names = [known_names(order), reshape(others, 1, [])];
end

function text = format_word(format)
switch format
  case 'PE'
    text = 'Windows DLL';
  case 'ELF'
    text = 'Linux shared object';
  otherwise
    text = 'library';
end
end

function text = system_word(format)
if strcmp(format, 'PE')
  text = 'Windows';
else
  text = 'Linux';
end
end

function text = kind_word(kind)
switch kind
  case 'program'
    text = 'a program';
  case 'object'
    text = 'an object file (not linked)';
  otherwise
    text = 'a file of another kind';
end
end

function text = machine_word(machine, format)
% Windows calls 64-bit x86 x64.
text = machine;
if strcmp(format, 'PE') && strcmp(machine, 'x86-64')
  text = 'x64';
end
end

function host = host_of(format)
% What would load a library of FORMAT: MATLAB on Windows; here on Linux.
if strcmp(format, 'ELF') && exist('OCTAVE_VERSION', 'builtin') == 5
  host = 'Octave';
else
  host = 'MATLAB';
end
end

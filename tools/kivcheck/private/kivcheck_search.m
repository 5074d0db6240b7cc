function [found, searched, skipped, where, info, passed] = kivcheck_search(library, format, origin, rpath, runpath, machine, bits, beside)
%KIVCHECK_SEARCH Finds a library where the platform's loader would.
%   [FOUND, SEARCHED, SKIPPED] = KIVCHECK_SEARCH(LIBRARY, FORMAT, ORIGIN,
%   RPATH, RUNPATH, MACHINE, BITS) looks for the file name LIBRARY needed by
%   a file of FORMAT ('ELF' or 'PE') in the folder ORIGIN, for a process of
%   MACHINE and BITS. FOUND is its path or ''; SEARCHED the folders looked
%   in, in order; SKIPPED sentences about files the loader passes over;
%   WHERE says where FOUND was found: BESIDE (default 'beside the MEX
%   files') for ORIGIN, 'on PATH', 'on LD_LIBRARY_PATH', and so on. INFO
%   is what kivcheck_binary read of FOUND when the search had to read it
%   (an ELF file is read to tell its class and machine), else []. PASSED
%   is what kivcheck_binary read of each file passed over, in order (a
%   struct array; path names the file).
%
%   Linux (ELF), as glibc's loader searches: the needing file's RPATH (only
%   when it has no RUNPATH), LD_LIBRARY_PATH, its RUNPATH, the folders of
%   /etc/ld.so.conf, then the system folders. $ORIGIN is the needing file's
%   folder. A file of the wrong class or machine is skipped and the search
%   goes on, as glibc does. LD_LIBRARY_PATH comes before RUNPATH: a library
%   on LD_LIBRARY_PATH wins over the one beside the MEX files.
%
%   Windows (PE): the needing file's folder, then, when this is Windows,
%   the system folders, the current folder and PATH. The first file of
%   that name is the one Windows takes, whatever it holds.
if nargin < 8
  beside = 'beside the MEX files';
end
found = '';
searched = {};
skipped = {};
where = '';
info = [];
passed = [];
folders = {};
labels = {};
if any(library == '/') || any(library == '\')
  [folders, labels] = add(folders, labels, {fileparts(library)}, 'at the path the MEX files record');
  [~, base, ext] = fileparts(library);
  library = [base ext];
elseif strcmp(format, 'PE')
  [folders, labels] = add(folders, labels, {origin}, beside);
  if ispc
    root = getenv('SystemRoot');
    if ~isempty(root)
      [folders, labels] = add(folders, labels, {fullfile(root, 'System32'), fullfile(root, 'System'), root}, 'in a Windows system folder');
    end
    [folders, labels] = add(folders, labels, {pwd}, 'in the current folder');
    [folders, labels] = add(folders, labels, split_path(getenv('PATH'), ';'), 'on PATH');
  end
else
  if isempty(runpath)
    [folders, labels] = add(folders, labels, expand(split_path(rpath, ':'), origin), 'on the RPATH it records');
  end
  if isunix
    [folders, labels] = add(folders, labels, split_path(getenv('LD_LIBRARY_PATH'), ':;', pwd), 'on LD_LIBRARY_PATH');
  end
  [folders, labels] = add(folders, labels, expand(split_path(runpath, ':'), origin), 'on the RUNPATH it records');
  if isunix && ~ismac
    [folders, labels] = add(folders, labels, ld_so_conf('/etc/ld.so.conf', 0), 'in a folder of /etc/ld.so.conf');
    [folders, labels] = add(folders, labels, system_folders(machine, bits), 'in a system folder');
  end
end
for k = 1:numel(labels)
  if strcmp(strrep(folders{k}, '\', '/'), strrep(origin, '\', '/'))
    labels{k} = beside;
  end
end
[~, keep] = unique(folders, 'first');
folders = folders(sort(keep));
labels = labels(sort(keep));
searched = folders;
for k = 1:numel(folders)
  file = fullfile(folders{k}, library);
  if ~kivcheck_isfile(file)
    continue;
  end
  info = [];
  if strcmp(format, 'ELF')
    info = kivcheck_binary(file);
    % A file whose header is cut short stops the loader; only a whole
    % header of another class or machine is passed over.
    if strcmp(info.format, 'ELF') && ~isempty(info.kind) && (info.bits ~= bits || ~strcmp(info.machine, machine))
      skipped{end + 1} = sprintf('%s was passed over: it is a %d-bit (%s) shared object.', file, info.bits, info.machine); %#ok<AGROW>
      passed = [passed, info]; %#ok<AGROW>
      continue;
    end
  end
  found = file;
  where = labels{k};
  return;
end
info = [];
end

function [folders, labels] = add(folders, labels, more, label)
% Appends folders to the search, each with the label of where it came from.
folders = [folders, more];
labels = [labels, repmat({label}, 1, numel(more))];
end

function parts = split_path(text, separators, empty_means)
% The entries of a search-path string; an empty entry is EMPTY_MEANS when
% given (glibc reads an empty LD_LIBRARY_PATH entry as the current folder).
parts = {};
if isempty(text)
  return;
end
pattern = ['[' regexptranslate('escape', separators) ']'];
pieces = regexp(text, pattern, 'split');
for k = 1:numel(pieces)
  if ~isempty(pieces{k})
    parts{end + 1} = pieces{k}; %#ok<AGROW>
  elseif nargin > 2
    parts{end + 1} = empty_means; %#ok<AGROW>
  end
end
end

function folders = expand(folders, origin)
% $ORIGIN and ${ORIGIN} stand for the needing file's folder.
for k = 1:numel(folders)
  folders{k} = strrep(strrep(folders{k}, '${ORIGIN}', origin), '$ORIGIN', origin);
end
end

function folders = ld_so_conf(file, depth)
% The folders of an ld.so.conf file and the files it includes.
folders = {};
if depth > 4 || ~kivcheck_isfile(file)
  return;
end
text = fileread(file);
lines = regexp(text, '[\r\n]+', 'split');
for k = 1:min(numel(lines), 1000)
  line = strtrim(regexprep(lines{k}, '#.*$', ''));
  if isempty(line)
    continue;
  end
  include = regexp(line, '^include\s+(.+)$', 'tokens', 'once');
  if ~isempty(include)
    pattern = strtrim(include{1});
    if pattern(1) ~= '/'
      pattern = fullfile(fileparts(file), pattern);
    end
    listing = dir(pattern);
    [~, order] = sort({listing.name});
    listing = listing(order);
    for n = 1:min(numel(listing), 200)
      if ~listing(n).isdir
        folders = [folders, ld_so_conf(fullfile(fileparts(pattern), listing(n).name), depth + 1)]; %#ok<AGROW>
      end
    end
  elseif line(1) == '/'
    folders{end + 1} = line; %#ok<AGROW>
  end
end
end

function folders = system_folders(machine, bits)
% The loader's own folders, the multiarch ones first as Debian's glibc has.
triplets = struct('x86_64', 'x86_64-linux-gnu', 'x86', 'i386-linux-gnu', 'arm64', 'aarch64-linux-gnu');
key = strrep(machine, '-', '_');
folders = {};
if isfield(triplets, key)
  triplet = triplets.(key);
  folders = {['/lib/' triplet], ['/usr/lib/' triplet]};
end
if bits == 64
  folders = [folders, {'/lib64', '/usr/lib64'}];
end
folders = [folders, {'/lib', '/usr/lib'}];
end

function info = kivcheck_read_pe(img, info)
%KIVCHECK_READ_PE Reads what a loader needs to know of a PE (Windows) file.
%   INFO = KIVCHECK_READ_PE(IMG, INFO) fills the fields of INFO (see
%   kivcheck_binary) from the DOS and COFF headers, the optional header's
%   data directories, the section table, the export directory (names,
%   forwarders, and whether each name lies in code or in data) and the
%   import directory (each DLL and the names taken from it). Every read
%   goes through kivcheck_bytes; what does not fit the file, or an RVA
%   that no section maps, becomes a sentence in INFO.problems. Counts are
%   capped beyond what any real file has (96 sections, as the loader
%   allows; 100,000 exports; 50,000 imported names), and names are read
%   many at a time, so neither time nor memory grows with a file's claims.
name = img.name;
info.format = 'PE';
[pe_at, okay] = kivcheck_read(img, 60, 'uint32', 1);
if ~okay
  info.problems{end + 1} = sprintf('%s is cut short: it ends inside its DOS header (%d bytes).', name, img.size);
  return;
end
[signature, okay] = kivcheck_read(img, pe_at, 'uint8', 4);
if ~okay
  info.problems{end + 1} = sprintf('%s is cut short or damaged: its PE header lies past the end of the file (%d bytes).', name, img.size);
  return;
end
if ~isequal(signature', [80 69 0 0])
  info.format = '';
  info.problems{end + 1} = sprintf('%s is not a library: it is a DOS program without a PE header.', name);
  return;
end
coff_layout = {'machine', 0, 'uint16'; 'nsections', 2, 'uint16'; 'optsize', 16, 'uint16'; 'flags', 18, 'uint16'};
[coff, okay] = kivcheck_table(img, pe_at + 4, 20, 1, coff_layout);
if ~okay
  info.problems{end + 1} = sprintf('%s is cut short: it ends inside its COFF header (%d bytes).', name, img.size);
  return;
end
info.machine = pe_machine(coff.machine);
if bitand(coff.flags, hex2dec('2000'))
  info.kind = 'library';
elseif bitand(coff.flags, 2)
  info.kind = 'program';
else
  info.kind = 'object';
end
optional_at = pe_at + 24;
[magic, okay] = kivcheck_read(img, optional_at, 'uint16', 1);
if ~okay || coff.optsize < 2
  info.problems{end + 1} = sprintf('%s is cut short or damaged: it has no optional header.', name);
  return;
end
switch magic
  case hex2dec('10b')
    info.bits = 32;
    directories_at = 96;
  case hex2dec('20b')
    info.bits = 64;
    directories_at = 112;
  otherwise
    info.problems{end + 1} = sprintf('%s is a damaged PE file: its optional header is of unknown kind (%04X).', name, magic);
    return;
end
[ndirectories, okay] = kivcheck_read(img, optional_at + directories_at - 4, 'uint32', 1);
if ~okay || coff.optsize < directories_at
  info.problems{end + 1} = sprintf('%s is cut short or damaged: its optional header ends before its data directories.', name);
  return;
end
ndirectories = min([ndirectories, 16, floor((coff.optsize - directories_at) / 8)]);
[directories, okay] = kivcheck_table(img, optional_at + directories_at, 8, ndirectories, ...
                                     {'rva', 0, 'uint32'; 'size', 4, 'uint32'});
if ~okay
  info.problems{end + 1} = sprintf('%s is cut short: it ends inside its data directories (%d bytes).', name, img.size);
  return;
end
section_layout = {'vsize', 8, 'uint32'; 'va', 12, 'uint32'; 'rawsize', 16, 'uint32'; ...
                  'rawptr', 20, 'uint32'; 'flags', 36, 'uint32'};
[sections, okay] = kivcheck_table(img, optional_at + coff.optsize, 40, min(coff.nsections, 96), section_layout);
if ~okay
  info.problems{end + 1} = sprintf('%s is cut short or damaged: its section table lies past the end of the file (%d bytes).', name, img.size);
  return;
end
if ndirectories >= 1 && directories.size(1) > 0
  info = read_exports(img, info, sections, directories.rva(1), directories.size(1));
elseif strcmp(info.kind, 'library')
  info.problems{end + 1} = sprintf('%s has no export table: it exports nothing.', name);
end
if ndirectories >= 2 && directories.size(2) > 0
  info = read_imports(img, info, sections, directories.rva(2), info.bits);
end
end

function info = read_exports(img, info, sections, rva, size)
% Export names, each with its kind, or the forwarder it names.
name = img.name;
layout = {'name', 12, 'uint32'; 'base', 16, 'uint32'; 'nfunctions', 20, 'uint32'; ...
          'nnames', 24, 'uint32'; 'functions', 28, 'uint32'; 'names', 32, 'uint32'; 'ordinals', 36, 'uint32'};
[directory, okay] = kivcheck_table(img, rva_to_offset(sections, rva), 40, 1, layout);
if ~okay
  info.problems{end + 1} = sprintf('%s is cut short or damaged: its export table lies outside the file.', name);
  return;
end
nnames = min(directory.nnames, 100000);
nfunctions = min(directory.nfunctions, 100000);
[name_rvas, okay_names] = kivcheck_read(img, rva_to_offset(sections, directory.names), 'uint32', nnames);
[ordinals, okay_ordinals] = kivcheck_read(img, rva_to_offset(sections, directory.ordinals), 'uint16', nnames);
[function_rvas, okay_functions] = kivcheck_read(img, rva_to_offset(sections, directory.functions), 'uint32', nfunctions);
if ~(okay_names && okay_ordinals && okay_functions)
  info.problems{end + 1} = sprintf('%s is cut short or damaged: the name tables of its exports lie outside the file.', name);
  return;
end
[names, named] = strings_at(img, sections, name_rvas);
good = named & ordinals < nfunctions;
targets = nan(nnames, 1);
targets(good) = function_rvas(ordinals(good) + 1);
forwarded = good & targets >= rva & targets < rva + size;
forwards = repmat({''}, nnames, 1);
forwards(forwarded) = strings_at(img, sections, targets(forwarded));
flags = nan(nnames, 1);
hit = section_of(sections, targets);
flags(~isnan(hit)) = sections.flags(hit(~isnan(hit)));
code = bitand(flags(~isnan(hit)), hex2dec('20000020')) ~= 0;
kinds = repmat({'unknown'}, nnames, 1);
kinds(~isnan(hit)) = {'data'};
in_code = find(~isnan(hit));
kinds(in_code(code)) = {'function'};
kinds(forwarded) = {'forward'};
if any(~good)
  info.problems{end + 1} = sprintf('%s is damaged: %d of its export entries point outside the file.', name, sum(~good));
end
keep = named & ~cellfun('isempty', names);
info.exports.names = names(keep)';
info.exports.kinds = kinds(keep)';
info.exports.forwards = forwards(keep)';
end

function info = read_imports(img, info, sections, rva, bits)
% Each DLL the file imports from, with the names it takes from it. At most
% 1024 DLLs and 50000 names are read in all, far more than any real file
% has, so a damaged table cannot make this long; the DLLs' names, and then
% all the names imported, are each read in one go.
name = img.name;
layout = {'lookup', 0, 'uint32'; 'name', 12, 'uint32'; 'thunks', 16, 'uint32'};
at = rva_to_offset(sections, rva);
room = floor((img.size - at) / 20);
[descriptors, okay] = kivcheck_table(img, at, 20, min(1024, room), layout);
if ~okay
  info.problems{end + 1} = sprintf('%s is cut short or damaged: its import table lies outside the file.', name);
  return;
end
last = find(descriptors.name == 0 & descriptors.thunks == 0, 1) - 1;
if isempty(last)
  last = numel(descriptors.name);
  if room < 1024
    info.problems{end + 1} = sprintf('%s is cut short or damaged: its import table runs past the end of the file.', name);
  end
end
[dlls, named] = strings_at(img, sections, descriptors.name(1:last));
if ~all(named)
  info.problems{end + 1} = sprintf('%s is damaged: an entry of its import table names a DLL outside the file.', name);
end
lookups = descriptors.lookup(1:last);
lookups(lookups == 0) = descriptors.thunks(lookups == 0);
width = bits / 8;
budget = 50000;
entries = cell(last, 1);
for d = find(named)'
  [entries{d}, ended] = thunks(img, rva_to_offset(sections, lookups(d)), width, budget);
  entries{d} = reshape(entries{d}, width / 4, []);
  budget = budget - size(entries{d}, 2);
  if budget <= 0
    info.problems{end + 1} = sprintf('%s is damaged: its import table lists more than 50000 names.', name);
    break;
  elseif ~ended
    info.problems{end + 1} = sprintf('%s is damaged: its list of names imported from %s runs outside the file.', name, dlls{d});
  end
end
% An entry is an ordinal (its top bit set) or the RVA of a hint and a name.
counts = cellfun('size', entries, 2);
words = [zeros(width / 4, 0), entries{:}];
by_ordinal = words(end, :)' >= 2^31;
imported = cell(numel(by_ordinal), 1);
if any(by_ordinal)
  imported(by_ordinal) = strcat('#', strtrim(cellstr(num2str(mod(words(1, by_ordinal)', 65536)))));
end
[imported(~by_ordinal), ok] = strings_at(img, sections, mod(words(1, ~by_ordinal)', 2^31), 2);
good = true(size(by_ordinal));
good(~by_ordinal) = ok;
imported = mat2cell(imported, counts, 1);
good = mat2cell(good, counts, 1);
for d = find(named)'
  outside = sum(~good{d});
  if outside > 0
    info.problems{end + 1} = sprintf('%s is damaged: %d of the names it imports from %s lie outside its sections.', name, outside, dlls{d});
  end
  info.imports(end + 1) = struct('dll', dlls{d}, 'names', {reshape(imported{d}(good{d}), 1, [])});
end
end

function [words, ended] = thunks(img, at, width, budget)
% The 32-bit words of a list of import entries up to its zero entry, read
% in blocks of up to 1024 entries; at most BUDGET entries. ENDED is false
% when the list runs outside the file, or past BUDGET, first.
words = zeros(0, 1);
ended = false;
per = width / 4;
while true
  here = at + 4 * numel(words);
  count = min([1024, budget - numel(words) / per, floor((img.size - here) / width)]);
  if ~(count > 0)
    return;
  end
  [block, okay] = kivcheck_read(img, here, 'uint32', per * count);
  if ~okay
    return;
  end
  zero = find(all(reshape(block, per, []) == 0, 1), 1);
  if ~isempty(zero)
    words = [words; block(1:per * (zero - 1))]; %#ok<AGROW>
    ended = true;
    return;
  end
  words = [words; block]; %#ok<AGROW>
end
end

function [texts, okay] = strings_at(img, sections, rvas, skip)
% The names at RVAS (a column), each read within the file data of the
% section that holds it; SKIP bytes (an import's hint) come first.
if nargin < 4
  skip = 0;
end
rvas = rvas(:);
hit = section_of(sections, rvas);
ends = nan(numel(rvas), 1);
mapped = ~isnan(hit);
ends(mapped) = sections.rawptr(hit(mapped)) + sections.rawsize(hit(mapped));
[texts, okay] = kivcheck_strings(img, rva_to_offset(sections, rvas) + skip, ends);
end

function hit = section_of(sections, rvas)
% For each RVA, the section (index) whose memory holds it, or NaN for none;
% the first such section in the table, as the loader takes it.
extent = max(sections.vsize, sections.rawsize);
hit = nan(size(rvas));
for s = numel(sections.va):-1:1
  hit(rvas >= sections.va(s) & rvas < sections.va(s) + extent(s)) = s;
end
end

function offsets = rva_to_offset(sections, rvas)
% The file offset of each RVA, or NaN when no section's file data holds
% it: NaN stays NaN through any arithmetic (an import's hint, + 2), and
% no read takes it, so an unmapped RVA reads as outside the file.
hit = section_of(sections, rvas);
offsets = nan(size(rvas));
mapped = find(~isnan(hit));
within = rvas(mapped) - sections.va(hit(mapped));
inside = within < sections.rawsize(hit(mapped));
offsets(mapped(inside)) = sections.rawptr(hit(mapped(inside))) + within(inside);
end

function machine = pe_machine(code)
% The machine names used in reports, from the COFF header.
switch code
  case hex2dec('8664')
    machine = 'x86-64';
  case hex2dec('14c')
    machine = 'x86';
  case hex2dec('aa64')
    machine = 'arm64';
  case {hex2dec('1c0'), hex2dec('1c4')}
    machine = 'arm';
  otherwise
    machine = 'unknown';
end
end

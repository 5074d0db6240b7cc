function info = kivcheck_read_pe(img, info)
%KIVCHECK_READ_PE Reads what a loader needs to know of a PE (Windows) file.
%   INFO = KIVCHECK_READ_PE(IMG, INFO) fills the fields of INFO (see
%   kivcheck_binary) from the DOS and COFF headers, the optional header's
%   data directories, the section table, the export directory (names,
%   forwarders, and whether each name lies in code or in data) and the
%   import directory (each DLL and the names taken from it). Every read
%   goes through kivcheck_read or kivcheck_table; what does not fit the file
%   becomes a sentence in INFO.problems. Counts are capped.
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
[sections, okay] = kivcheck_table(img, optional_at + coff.optsize, 40, min(coff.nsections, 1024), section_layout);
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
names = cell(1, nnames);
kinds = repmat({'unknown'}, 1, nnames);
forwards = repmat({''}, 1, nnames);
bad = 0;
for k = 1:nnames
  [names{k}, okay] = kivcheck_string(img, rva_to_offset(sections, name_rvas(k)), 4096);
  if ~okay || ordinals(k) >= nfunctions
    bad = bad + 1;
    continue;
  end
  target = function_rvas(ordinals(k) + 1);
  if target >= rva && target < rva + size
    forwards{k} = kivcheck_string(img, rva_to_offset(sections, target), 4096);
    kinds{k} = 'forward';
  else
    hit = section_of(sections, target);
    if isempty(hit)
      kinds{k} = 'unknown';
    elseif bitand(sections.flags(hit), hex2dec('20000000')) || bitand(sections.flags(hit), 32)
      kinds{k} = 'function';
    else
      kinds{k} = 'data';
    end
  end
end
if bad > 0
  info.problems{end + 1} = sprintf('%s is damaged: %d of its export entries point outside the file.', name, bad);
end
keep = ~cellfun(@isempty, names);
info.exports.names = names(keep);
info.exports.kinds = kinds(keep);
info.exports.forwards = forwards(keep);
end

function info = read_imports(img, info, sections, rva, bits)
% Each DLL the file imports from, with the names it takes from it. At most
% 50000 names are read in all, so a damaged table cannot make this long.
name = img.name;
layout = {'lookup', 0, 'uint32'; 'name', 12, 'uint32'; 'thunks', 16, 'uint32'};
at = rva_to_offset(sections, rva);
budget = 50000;
for d = 1:4096
  [descriptor, okay] = kivcheck_table(img, at + 20 * (d - 1), 20, 1, layout);
  if ~okay
    info.problems{end + 1} = sprintf('%s is cut short or damaged: its import table runs past the end of the file.', name);
    return;
  end
  if descriptor.name == 0 && descriptor.thunks == 0
    return;
  end
  [dll, okay] = kivcheck_string(img, rva_to_offset(sections, descriptor.name), 4096);
  if ~okay
    info.problems{end + 1} = sprintf('%s is damaged: an entry of its import table names a DLL outside the file.', name);
    continue;
  end
  lookup = descriptor.lookup;
  if lookup == 0
    lookup = descriptor.thunks;
  end
  thunk_at = rva_to_offset(sections, lookup);
  imported = {};
  bad = 0;
  while budget > 0
    budget = budget - 1;
    [words, okay] = kivcheck_read(img, thunk_at + numel(imported) * bits / 8 + bad * bits / 8, 'uint32', bits / 32);
    if ~okay
      info.problems{end + 1} = sprintf('%s is damaged: its list of names imported from %s runs outside the file.', name, dll);
      break;
    end
    if all(words == 0)
      break;
    end
    if words(end) >= 2^31
      imported{end + 1} = sprintf('#%d', mod(words(1), 65536)); %#ok<AGROW>
    else
      [entry, okay] = kivcheck_string(img, rva_to_offset(sections, mod(words(1), 2^31)) + 2, 4096);
      if okay
        imported{end + 1} = entry; %#ok<AGROW>
      else
        bad = bad + 1;
      end
    end
  end
  if bad > 0
    info.problems{end + 1} = sprintf('%s is damaged: %d of the names it imports from %s lie outside the file.', name, bad, dll);
  end
  if budget <= 0
    info.problems{end + 1} = sprintf('%s is damaged: its import table lists more than 50000 names.', name);
    return;
  end
  info.imports(end + 1) = struct('dll', dll, 'names', {imported});
end
end

function hit = section_of(sections, rva)
% The section (index) whose memory holds RVA, or [] for none.
extent = max(sections.vsize, sections.rawsize);
hit = find(rva >= sections.va & rva < sections.va + extent, 1);
end

function offset = rva_to_offset(sections, rva)
% The file offset of an RVA, or -1 when no section's file data holds it;
% kivcheck_read refuses -1, so an unmapped RVA reads as outside the file.
offset = -1;
hit = section_of(sections, rva);
if isempty(hit)
  return;
end
within = rva - sections.va(hit);
if within < sections.rawsize(hit)
  offset = sections.rawptr(hit) + within;
end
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

function info = kivcheck_read_elf(img, info)
%KIVCHECK_READ_ELF Reads what a loader needs to know of an ELF file.
%   INFO = KIVCHECK_READ_ELF(IMG, INFO) fills the fields of INFO (see
%   kivcheck_binary) from the ELF header, the section table, the dynamic
%   symbol table with its symbol versions, and the dynamic section. Every
%   read goes through kivcheck_read or kivcheck_table; a structure that
%   does not fit the file adds a sentence to INFO.problems and reading goes
%   on with what can still be read. Counts are capped, so no loop runs long.
name = img.name;
info.format = 'ELF';
ident = img.bytes(1:min(16, img.size));
if numel(ident) < 16
  info.problems{end + 1} = sprintf('%s is cut short: it ends inside its ELF header (%d bytes).', name, img.size);
  return;
end
switch ident(5)
  case 1
    info.bits = 32;
  case 2
    info.bits = 64;
  otherwise
    info.problems{end + 1} = sprintf('%s is a damaged ELF file: its class byte is %d, neither 32- nor 64-bit.', name, ident(5));
    return;
end
switch ident(6)
  case 1
    img.swap = false;
  case 2
    img.swap = true;
  otherwise
    info.problems{end + 1} = sprintf('%s is a damaged ELF file: its byte-order byte is %d.', name, ident(6));
    return;
end
if info.bits == 64
  layout = {'type', 16, 'uint16'; 'machine', 18, 'uint16'; 'shoff', 40, 'uint64'; ...
            'shentsize', 58, 'uint16'; 'shnum', 60, 'uint16'};
  header_size = 64;
else
  layout = {'type', 16, 'uint16'; 'machine', 18, 'uint16'; 'shoff', 32, 'uint32'; ...
            'shentsize', 46, 'uint16'; 'shnum', 48, 'uint16'};
  header_size = 52;
end
[header, okay] = kivcheck_table(img, 0, header_size, 1, layout);
if ~okay
  info.problems{end + 1} = sprintf('%s is cut short: it ends inside its ELF header (%d bytes).', name, img.size);
  return;
end
info.machine = elf_machine(header.machine);
switch header.type
  case 3
    info.kind = 'library';
  case 2
    info.kind = 'program';
  case 1
    info.kind = 'object';
  otherwise
    info.kind = 'other';
end

% The section table: its count may be held in the first entry instead.
if info.bits == 64
  section_layout = {'name', 0, 'uint32'; 'type', 4, 'uint32'; 'offset', 24, 'uint64'; ...
                    'size', 32, 'uint64'; 'link', 40, 'uint32'; 'entsize', 56, 'uint64'};
  min_entry = 64;
else
  section_layout = {'name', 0, 'uint32'; 'type', 4, 'uint32'; 'offset', 16, 'uint32'; ...
                    'size', 20, 'uint32'; 'link', 24, 'uint32'; 'entsize', 36, 'uint32'};
  min_entry = 40;
end
if header.shoff == 0
  info.problems{end + 1} = sprintf('%s has no section table, so its symbols cannot be read.', name);
  return;
end
if header.shentsize < min_entry
  info.problems{end + 1} = sprintf('%s is a damaged ELF file: its section entries are %d bytes, too small.', name, header.shentsize);
  return;
end
count = header.shnum;
if count == 0
  [first, okay] = kivcheck_table(img, header.shoff, header.shentsize, 1, section_layout);
  if okay
    count = min(first.size, 100000);
  end
end
[sections, okay] = kivcheck_table(img, header.shoff, header.shentsize, count, section_layout);
if ~okay
  info.problems{end + 1} = sprintf('%s is cut short or damaged: its section table lies past the end of the file (%d bytes).', name, img.size);
  return;
end

% Dynamic symbols: what the file defines for others and what it needs.
dynsym = find(sections.type == 11, 1);
if isempty(dynsym)
  if strcmp(info.kind, 'library')
    info.problems{end + 1} = sprintf('%s has no dynamic symbol table: it exports nothing.', name);
  end
  return;
end
if info.bits == 64
  symbol_layout = {'name', 0, 'uint32'; 'info', 4, 'uint8'; 'other', 5, 'uint8'; 'shndx', 6, 'uint16'};
  symbol_size = 24;
else
  symbol_layout = {'name', 0, 'uint32'; 'info', 12, 'uint8'; 'other', 13, 'uint8'; 'shndx', 14, 'uint16'};
  symbol_size = 16;
end
strings = section_range(sections, sections.link(dynsym) + 1);
nsym = min(floor(sections.size(dynsym) / symbol_size), 200000);
[symbols, okay] = kivcheck_table(img, sections.offset(dynsym), symbol_size, nsym, symbol_layout);
if ~okay || isempty(strings)
  info.problems{end + 1} = sprintf('%s is cut short or damaged: its dynamic symbol table lies past the end of the file (%d bytes).', name, img.size);
  return;
end
names = cell(nsym, 1);
bad_names = 0;
for k = 1:nsym
  [names{k}, okay] = string_in(img, strings, symbols.name(k));
  if ~okay
    bad_names = bad_names + 1;
  end
end
if bad_names > 0
  info.problems{end + 1} = sprintf('%s is damaged: %d of its symbol names lie outside its string table.', name, bad_names);
end

% Symbol versions: a versioned reference names the library that serves it.
from = repmat({''}, nsym, 1);
versym = find(sections.type == hex2dec('6fffffff'), 1);
verneed = find(sections.type == hex2dec('6ffffffe'), 1);
if ~isempty(versym) && ~isempty(verneed)
  [indices, okay] = kivcheck_read(img, sections.offset(versym), 'uint16', nsym);
  files = version_files(img, sections, verneed);
  if okay
    indices = bitand(indices, 32767);
    for k = 1:nsym
      hit = find(files.index == indices(k), 1);
      if indices(k) >= 2 && ~isempty(hit)
        from{k} = files.file{hit};
      end
    end
  end
end

bind = floor(symbols.info / 16);
type = mod(symbols.info, 16);
visible = mod(symbols.other, 4) == 0 | mod(symbols.other, 4) == 3;
global_bind = bind == 1 | bind == 2 | bind == 10;
has_name = ~cellfun(@isempty, names);
defined = symbols.shndx ~= 0 & global_bind & visible & has_name;
kinds = repmat({'unknown'}, nsym, 1);
kinds(type == 2 | type == 10) = {'function'};
kinds(type == 1 | type == 6) = {'data'};
info.exports.names = names(defined)';
info.exports.kinds = kinds(defined)';
info.exports.forwards = repmat({''}, 1, sum(defined));
undefined = symbols.shndx == 0 & has_name & (bind == 1 | bind == 10);
info.undefined.names = names(undefined)';
info.undefined.from = from(undefined)';

% The dynamic section: needed libraries and where the loader looks for them.
dynamic = find(sections.type == 6, 1);
if isempty(dynamic)
  return;
end
dynamic_strings = section_range(sections, sections.link(dynamic) + 1);
if info.bits == 64
  entry = 16;
  dynamic_layout = {'tag', 0, 'uint64'; 'value', 8, 'uint64'};
else
  entry = 8;
  dynamic_layout = {'tag', 0, 'uint32'; 'value', 4, 'uint32'};
end
ndyn = min(floor(sections.size(dynamic) / entry), 10000);
[entries, okay] = kivcheck_table(img, sections.offset(dynamic), entry, ndyn, dynamic_layout);
if ~okay
  info.problems{end + 1} = sprintf('%s is cut short or damaged: its dynamic section lies past the end of the file (%d bytes).', name, img.size);
  return;
end
for k = 1:ndyn
  tag = entries.tag(k);
  if tag == 0
    break;
  end
  if tag ~= 1 && tag ~= 14 && tag ~= 15 && tag ~= 29
    continue;
  end
  [text, okay] = string_in(img, dynamic_strings, entries.value(k));
  if ~okay
    info.problems{end + 1} = sprintf('%s is damaged: an entry of its dynamic section names a string outside its string table.', name);
    continue;
  end
  switch tag
    case 1
      info.needed{end + 1} = text;
    case 14
      info.soname = text;
    case 15
      info.rpath = text;
    case 29
      info.runpath = text;
  end
end
end

function range = section_range(sections, index)
% [offset, size] of section INDEX (one-based), or [] when there is none.
range = [];
if index >= 1 && index <= numel(sections.offset)
  range = [sections.offset(index), sections.size(index)];
end
end

function [text, okay] = string_in(img, range, at)
% The string at offset AT of a string table, read within that table only.
text = '';
okay = false;
if isempty(range) || at >= range(2)
  return;
end
[text, okay] = kivcheck_string(img, range(1) + at, range(2) - at);
end

function files = version_files(img, sections, verneed)
% Version index -> file name, from the version needs (Verneed, Vernaux).
files = struct('index', zeros(0, 1), 'file', {{}});
strings = section_range(sections, sections.link(verneed) + 1);
at = sections.offset(verneed);
stop = at + sections.size(verneed);
need_layout = {'count', 2, 'uint16'; 'file', 4, 'uint32'; 'aux', 8, 'uint32'; 'next', 12, 'uint32'};
aux_layout = {'other', 6, 'uint16'; 'next', 12, 'uint32'};
for n = 1:64
  [need, okay] = kivcheck_table(img, at, 16, 1, need_layout);
  if ~okay || at >= stop
    return;
  end
  file = string_in(img, strings, need.file);
  aux_at = at + need.aux;
  for a = 1:min(need.count, 64)
    [aux, okay] = kivcheck_table(img, aux_at, 16, 1, aux_layout);
    if ~okay
      break;
    end
    files.index(end + 1, 1) = aux.other;
    files.file{end + 1, 1} = file;
    if aux.next == 0
      break;
    end
    aux_at = aux_at + aux.next;
  end
  if need.next == 0
    return;
  end
  at = at + need.next;
end
end

function machine = elf_machine(code)
% The machine names used in reports, from e_machine.
switch code
  case 62
    machine = 'x86-64';
  case 3
    machine = 'x86';
  case 183
    machine = 'arm64';
  case 40
    machine = 'arm';
  case 243
    machine = 'riscv';
  case 8
    machine = 'mips';
  case 21
    machine = 'ppc64';
  case 20
    machine = 'ppc';
  otherwise
    machine = 'unknown';
end
end

function info = kivcheck_read_elf(img, info)
%KIVCHECK_READ_ELF Reads what a loader needs to know of an ELF file.
%   INFO = KIVCHECK_READ_ELF(IMG, INFO) fills the fields of INFO (see
%   kivcheck_binary) from the ELF header, the section table (or, when the
%   file has none or its entries are of the wrong size, the program
%   headers, as the loader reads it; a damaged dynamic segment is reported
%   either way), the
%   dynamic symbol table with its symbol versions, and the dynamic section. Every
%   read goes through kivcheck_bytes; a structure that does not fit the
%   file, or an address that no load segment maps, adds a sentence to
%   INFO.problems and reading goes on with what can still be read. Counts
%   and sizes are capped beyond what any real library has (200,000
%   dynamic symbols, a string table of 16 MB), and names are read many at
%   a time, so neither time nor memory grows with what a file claims.
name = img.name;
info.format = 'ELF';
ident = double(kivcheck_bytes(img, 0, min(16, img.size)));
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
  layout = {'type', 16, 'uint16'; 'machine', 18, 'uint16'; 'phoff', 32, 'uint64'; 'shoff', 40, 'uint64'; ...
            'phentsize', 54, 'uint16'; 'phnum', 56, 'uint16'; 'shentsize', 58, 'uint16'; 'shnum', 60, 'uint16'};
  header_size = 64;
else
  layout = {'type', 16, 'uint16'; 'machine', 18, 'uint16'; 'phoff', 28, 'uint32'; 'shoff', 32, 'uint32'; ...
            'phentsize', 42, 'uint16'; 'phnum', 44, 'uint16'; 'shentsize', 46, 'uint16'; 'shnum', 48, 'uint16'};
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

% Where the tables lie. The loader reads the dynamic segment and never the
% section table, so a file with a dynamic segment is checked as the loader
% reads it, section table or not: a damaged dynamic segment is reported
% even when the sections are sound. The section table, when it is sound,
% gives the tables' places; when it is not (entries of the wrong size),
% the dynamic segment gives them, as it does in a file that has none.
segments = [];
problem = '';
if header.phoff ~= 0 || header.shoff == 0
  [segments, problem] = from_segments(img, info, header);
end
if header.shoff == 0
  where = segments;
else
  segment_problem = problem;
  [where, problem, sound] = from_sections(img, info, header);
  if ~isempty(segments) && ~isempty(segment_problem) && (sound || segments.dynamic_at >= 0)
    % A section table that lies past the end of the file says first that
    % the file is cut short; otherwise the damaged dynamic segment is what
    % the loader meets.
    if isempty(problem) || ~sound
      problem = segment_problem;
    end
  elseif ~sound && ~isempty(segments) && segments.dynamic_at >= 0
    where = segments;
    problem = '';
  end
end
if ~isempty(problem)
  info.problems{end + 1} = problem;
  return;
end
info = read_symbols(img, info, where);
info = read_dynamic(img, info, where);
end

function [where, problem, sound] = from_sections(img, info, header)
% The tables' places, from the section table (its count may be held in its
% first entry instead). SOUND is false when its entries are not of the
% size the format gives them, so that what they hold is not read.
name = img.name;
where = [];
problem = '';
sound = false;
if info.bits == 64
  section_layout = {'name', 0, 'uint32'; 'type', 4, 'uint32'; 'offset', 24, 'uint64'; ...
                    'size', 32, 'uint64'; 'link', 40, 'uint32'; 'entsize', 56, 'uint64'};
  min_entry = 64;
else
  section_layout = {'name', 0, 'uint32'; 'type', 4, 'uint32'; 'offset', 16, 'uint32'; ...
                    'size', 20, 'uint32'; 'link', 24, 'uint32'; 'entsize', 36, 'uint32'};
  min_entry = 40;
end
if header.shentsize < min_entry
  problem = sprintf('%s is a damaged ELF file: its section entries are %d bytes, too small.', name, header.shentsize);
  return;
end
if header.shentsize ~= min_entry
  problem = sprintf('%s is a damaged ELF file: its section entries are %d bytes, not %d.', name, header.shentsize, min_entry);
  return;
end
sound = true;
count = header.shnum;
if count == 0
  [first, okay] = kivcheck_table(img, header.shoff, header.shentsize, 1, section_layout);
  if okay
    count = min(first.size, 100000);
  end
end
[sections, okay] = kivcheck_table(img, header.shoff, header.shentsize, count, section_layout);
if ~okay
  problem = sprintf('%s is cut short or damaged: its section table lies past the end of the file (%d bytes).', name, img.size);
  return;
end
where = no_tables();
dynsym = find(sections.type == 11, 1);
if ~isempty(dynsym)
  where.symtab_at = sections.offset(dynsym);
  where.nsym = floor(sections.size(dynsym) / symbol_size(info));
  where.strings = section_range(sections, sections.link(dynsym) + 1);
end
versym = find(sections.type == hex2dec('6fffffff'), 1);
verneed = find(sections.type == hex2dec('6ffffffe'), 1);
if ~isempty(versym) && ~isempty(verneed)
  where.versym_at = sections.offset(versym);
  where.verneed_at = sections.offset(verneed);
  where.verneed_count = 64;
  where.verneed_strings = section_range(sections, sections.link(verneed) + 1);
end
dynamic = find(sections.type == 6, 1);
if ~isempty(dynamic)
  where.dynamic_at = sections.offset(dynamic);
  where.ndyn = floor(sections.size(dynamic) / dynamic_size(info));
  where.dynamic_strings = section_range(sections, sections.link(dynamic) + 1);
end
end

function [where, problem] = from_segments(img, info, header)
% The tables' places as the loader finds them: the dynamic segment's
% entries give their addresses, the load segments map those to the file,
% and the symbol hash table gives the number of symbols.
name = img.name;
where = [];
problem = '';
if info.bits == 64
  layout = {'type', 0, 'uint32'; 'offset', 8, 'uint64'; 'vaddr', 16, 'uint64'; 'filesz', 32, 'uint64'};
  min_entry = 56;
else
  layout = {'type', 0, 'uint32'; 'offset', 4, 'uint32'; 'vaddr', 8, 'uint32'; 'filesz', 16, 'uint32'};
  min_entry = 32;
end
if header.phoff == 0 || header.phentsize < min_entry
  problem = sprintf('%s has neither a section table nor program headers, so its symbols cannot be read.', name);
  return;
end
[segments, okay] = kivcheck_table(img, header.phoff, header.phentsize, header.phnum, layout);
if ~okay
  problem = sprintf('%s is cut short or damaged: its program headers lie past the end of the file (%d bytes).', name, img.size);
  return;
end
where = no_tables();
dynamic = find(segments.type == 2, 1);
if isempty(dynamic)
  return;
end
loads = segments.type == 1;
map = @(address) address_to_offset(segments.vaddr(loads), segments.offset(loads), segments.filesz(loads), address);
unmapped = @(table) sprintf('%s is damaged: its dynamic segment places its %s outside every load segment.', name, table);
where.dynamic_at = segments.offset(dynamic);
where.ndyn = floor(segments.filesz(dynamic) / dynamic_size(info));
[entries, okay] = dynamic_entries(img, info, where);
if ~okay
  problem = sprintf('%s is cut short or damaged: its dynamic segment lies past the end of the file (%d bytes).', name, img.size);
  return;
end
value = @(tag) entries.value(find(entries.tag == tag, 1));
strtab = value(5);
strsz = value(10);
if ~isempty(strtab) && ~isempty(strsz)
  where.strings = [map(strtab), strsz];
  where.dynamic_strings = where.strings;
  where.verneed_strings = where.strings;
  if isnan(where.strings(1))
    problem = unmapped('string table');
    return;
  end
end
symtab = value(6);
if ~isempty(symtab)
  where.symtab_at = map(symtab);
  if isnan(where.symtab_at)
    problem = unmapped('symbol table');
    return;
  end
  where.nsym = symbol_count(img, info, map, value(4), value(hex2dec('6ffffef5')));
end
versym = value(hex2dec('6ffffff0'));
verneed = value(hex2dec('6ffffffe'));
verneednum = value(hex2dec('6fffffff'));
if ~isempty(versym) && ~isempty(verneed) && ~isempty(verneednum)
  where.versym_at = map(versym);
  where.verneed_at = map(verneed);
  where.verneed_count = min(verneednum, 64);
  if isnan(where.versym_at) || isnan(where.verneed_at)
    problem = unmapped('symbol versions');
    return;
  end
end
end

function count = symbol_count(img, info, map, hash, gnu_hash)
% The number of dynamic symbols: nchain of the SysV hash table, or one
% past the last symbol that the GNU hash table's chains reach.
count = 0;
if ~isempty(hash)
  words = kivcheck_read(img, map(hash), 'uint32', 2);
  if numel(words) == 2
    count = words(2);
  end
  return;
end
if isempty(gnu_hash)
  return;
end
at = map(gnu_hash);
head = kivcheck_read(img, at, 'uint32', 4);
if numel(head) ~= 4
  return;
end
[nbuckets, first, bloom] = deal(head(1), head(2), head(3));
buckets_at = at + 16 + bloom * info.bits / 8;
[buckets, okay] = kivcheck_read(img, buckets_at, 'uint32', min(nbuckets, 100000));
if ~okay || isempty(buckets)
  return;
end
last = max(buckets);
if last < first
  count = first;
  return;
end
% The last chain ends with an odd word; its words are read in blocks.
at = buckets_at + 4 * nbuckets + 4 * (last - first);
while last < 200000
  chain = kivcheck_read(img, at, 'uint32', min([4096, 200000 - last, floor((img.size - at) / 4)]));
  if isempty(chain)
    break;
  end
  ends = find(mod(chain, 2) == 1, 1);
  if ~isempty(ends)
    last = last + ends - 1;
    break;
  end
  last = last + numel(chain);
  at = at + 4 * numel(chain);
end
count = last + 1;
end

function offset = address_to_offset(vaddrs, offsets, sizes, address)
% The file offset of a virtual address, or NaN when no load segment's file
% data holds it: NaN stays NaN through any arithmetic, and no read takes it.
offset = NaN;
hit = find(address >= vaddrs & address < vaddrs + sizes, 1);
if ~isempty(hit)
  offset = offsets(hit) + address - vaddrs(hit);
end
end

function where = no_tables()
% No table found yet; an offset of -1 reads as outside the file.
where = struct('symtab_at', -1, 'nsym', 0, 'strings', [], ...
               'versym_at', -1, 'verneed_at', -1, 'verneed_count', 0, 'verneed_strings', [], ...
               'dynamic_at', -1, 'ndyn', 0, 'dynamic_strings', []);
end

function size = symbol_size(info)
if info.bits == 64
  size = 24;
else
  size = 16;
end
end

function size = dynamic_size(info)
if info.bits == 64
  size = 16;
else
  size = 8;
end
end

function [entries, okay] = dynamic_entries(img, info, where)
% The dynamic section's tag and value columns, up to DT_NULL.
if info.bits == 64
  layout = {'tag', 0, 'uint64'; 'value', 8, 'uint64'};
else
  layout = {'tag', 0, 'uint32'; 'value', 4, 'uint32'};
end
ndyn = min(where.ndyn, 10000);
[entries, okay] = kivcheck_table(img, where.dynamic_at, dynamic_size(info), ndyn, layout);
if okay
  stop = find(entries.tag == 0, 1);
  if ~isempty(stop)
    entries.tag = entries.tag(1:stop - 1);
    entries.value = entries.value(1:stop - 1);
  end
end
end

function info = read_symbols(img, info, where)
% Dynamic symbols: what the file defines for others and what it needs.
name = img.name;
if where.symtab_at < 0
  if strcmp(info.kind, 'library')
    info.problems{end + 1} = sprintf('%s has no dynamic symbol table: it exports nothing.', name);
  end
  return;
end
if info.bits == 64
  symbol_layout = {'name', 0, 'uint32'; 'info', 4, 'uint8'; 'other', 5, 'uint8'; 'shndx', 6, 'uint16'};
else
  symbol_layout = {'name', 0, 'uint32'; 'info', 12, 'uint8'; 'other', 13, 'uint8'; 'shndx', 14, 'uint16'};
end
strings = where.strings;
nsym = min(where.nsym, 200000);
[symbols, okay] = kivcheck_table(img, where.symtab_at, symbol_size(info), nsym, symbol_layout);
if ~okay || isempty(strings)
  info.problems{end + 1} = sprintf('%s is cut short or damaged: its dynamic symbol table lies past the end of the file (%d bytes).', name, img.size);
  return;
end
[names, named] = strings_in(img, strings, symbols.name);
if strings(2) > 16 * 2^20
  info.problems{end + 1} = sprintf('%s is damaged: its string table claims %.0f MB, more than any library has; only its first 16 MB were read.', ...
                                   name, strings(2) / 2^20);
end
if ~all(named)
  info.problems{end + 1} = sprintf('%s is damaged: %d of its symbol names lie outside its string table or have no end in it.', ...
                                   name, sum(~named));
end

% Symbol versions: a versioned reference names the library that serves it.
from = repmat({''}, nsym, 1);
if where.versym_at >= 0 && where.verneed_at >= 0
  [indices, okay] = kivcheck_read(img, where.versym_at, 'uint16', nsym);
  files = version_files(img, where);
  if okay
    [known, at] = ismember(bitand(indices, 32767), files.index);
    versioned = known & bitand(indices, 32767) >= 2;
    from(versioned) = files.file(at(versioned));
  end
end

bind = floor(symbols.info / 16);
type = mod(symbols.info, 16);
visible = mod(symbols.other, 4) == 0 | mod(symbols.other, 4) == 3;
global_bind = bind == 1 | bind == 2 | bind == 10;
has_name = ~cellfun('isempty', names);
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
end

function info = read_dynamic(img, info, where)
% The dynamic section: needed libraries and where the loader looks for them.
name = img.name;
if where.dynamic_at < 0
  return;
end
[entries, okay] = dynamic_entries(img, info, where);
if ~okay
  info.problems{end + 1} = sprintf('%s is cut short or damaged: its dynamic section lies past the end of the file (%d bytes).', name, img.size);
  return;
end
named = ismember(entries.tag, [1 14 15 29]);
tags = entries.tag(named);
[texts, okay] = strings_in(img, where.dynamic_strings, entries.value(named));
if ~all(okay)
  info.problems{end + 1} = sprintf('%s is damaged: an entry of its dynamic section names a string outside its string table.', name);
end
info.needed = reshape(texts(tags == 1 & okay), 1, []);
for tag = [14 15 29]
  hit = find(tags == tag & okay, 1, 'last');
  if isempty(hit)
    continue;
  end
  switch tag
    case 14
      info.soname = texts{hit};
    case 15
      info.rpath = texts{hit};
    case 29
      info.runpath = texts{hit};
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

function [texts, okay] = strings_in(img, range, at)
% The strings at offsets AT of a string table, read within that table, or
% its first 16 MB, only.
if isempty(range)
  texts = repmat({''}, numel(at), 1);
  okay = false(numel(at), 1);
  return;
end
span = min(range(2), 16 * 2^20);
[texts, okay] = kivcheck_strings(img, range(1) + at, range(1) + span);
end

function files = version_files(img, where)
% Version index -> file name, from the version needs (Verneed, Vernaux).
files = struct('index', zeros(0, 1), 'file', {{}});
at = where.verneed_at;
need_layout = {'count', 2, 'uint16'; 'file', 4, 'uint32'; 'aux', 8, 'uint32'; 'next', 12, 'uint32'};
aux_layout = {'other', 6, 'uint16'; 'next', 12, 'uint32'};
for n = 1:where.verneed_count
  [need, okay] = kivcheck_table(img, at, 16, 1, need_layout);
  if ~okay
    return;
  end
  file = strings_in(img, where.verneed_strings, need.file);
  file = file{1};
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

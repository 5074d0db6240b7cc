function kiv_crafted_file (kind, source, file)
  % Writes FILE, a copy of the library SOURCE crafted to make a reader of
  % its tables do as much work as a file can ask for. KIND is one of
  %   "huge-elf"        a 64-bit ELF file of 400 MB (sparse): its section
  %                     table moved to the end, its dynamic symbol and
  %                     string tables stretched over the whole file
  %   "unterminated"    a 64-bit ELF file with 200,000 dynamic symbols whose
  %                     names all lie in 1 MB of string table with no NUL
  %   "unmapped-strtab" a 64-bit ELF file without a section table whose
  %                     DT_STRTAB lies outside every load segment
  %   "pe-exports"      a PE32+ DLL (stripped) exporting 100,000 names
  %   "pe-imports"      a PE32+ DLL (stripped) importing 48 names from each
  %                     of 1024 DLLs
  %   "pe-unmapped"     a PE32+ file whose first name imported from
  %                     KivControl.dll lies outside every section
  % Files of hundreds of MB are sparse, so they cost no disk space; write
  % them to a temporary folder and delete them after use.
  copyfile (source, file);
  switch (kind)
    case "huge-elf"
      huge_elf (file);
    case "unterminated"
      unterminated (file);
    case "unmapped-strtab"
      unmapped_strtab (file);
    case "pe-exports"
      pe_exports (file);
    case "pe-imports"
      pe_imports (file);
    case "pe-unmapped"
      pe_unmapped (file);
    otherwise
      error ("kiv_crafted_file: unknown kind %s", kind);
  end
end

function huge_elf (file)
  s = sections (file);
  total = 400 * 2^20;
  status = system (sprintf ("truncate -s %d '%s'", total, file));
  assert (status == 0);
  table_at = total - numel (s.type) * 64;
  dynsym = find (s.type == 11, 1);
  dynstr = s.link(dynsym) + 1;
  put (file, s.at(dynsym) + 32, table_at - s.offset(dynsym), "uint64");
  put (file, s.at(dynstr) + 32, table_at - s.offset(dynstr), "uint64");
  table = get (file, s.shoff, "uint8", numel (s.type) * 64);
  put (file, table_at, table, "uint8");
  put (file, 40, table_at, "uint64");
end

function unterminated (file)
  s = sections (file);
  count = 200000;
  strings_at = 8 * ceil (file_size (file) / 8);
  strings = repmat (uint8 ("A"), 2^20, 1);
  symbols = zeros (24, count, "uint8");
  names = typecast (uint32 (mod (7 * (0:count - 1), 2^20 - 64)), "uint8");
  symbols(1:4, :) = reshape (names, 4, count);
  symbols(5, :) = 18;   % global function
  symbols(7, :) = 7;    % defined in some section
  put (file, strings_at, strings, "uint8");
  put (file, strings_at + numel (strings), symbols(:), "uint8");
  dynsym = find (s.type == 11, 1);
  dynstr = s.link(dynsym) + 1;
  put (file, s.at(dynsym) + 24, [strings_at + numel(strings), 24 * count], "uint64");
  put (file, s.at(dynstr) + 24, [strings_at, numel(strings)], "uint64");
end

function unmapped_strtab (file)
  phoff = get (file, 32, "uint64", 1);
  phnum = get (file, 56, "uint16", 1);
  for k = 0:phnum - 1
    at = phoff + 56 * k;
    if (get (file, at, "uint32", 1) == 2)
      dynamic = get (file, at + 8, "uint64", 1);
      for d = 0:999
        tag = get (file, dynamic + 16 * d, "uint64", 1);
        if (tag == 5)
          put (file, dynamic + 16 * d + 8, hex2dec ("7fff0000"), "uint64");
        end
        if (tag == 0)
          break;
        end
      end
    end
  end
  put (file, 40, 0, "uint64");             % e_shoff
  put (file, 58, [0 0 0], "uint16");       % e_shentsize, e_shnum, e_shstrndx
end

function pe_exports (file)
  p = pe (file);
  count = 100000;
  [blob_at, blob_rva] = blob_place (file);
  names_rva = blob_rva;
  ordinals_rva = names_rva + 4 * count;
  functions_rva = ordinals_rva + 2 * count;
  strings_rva = functions_rva + 4 * count;
  directory = rva_offset (p, p.export_rva);
  first_function = get (file, rva_offset (p, get (file, directory + 28, "uint32", 1)), "uint32", 1);
  strings = uint8 (sprintf ("x%06d\0", 0:count - 1));
  blob = [typecast(uint32 (strings_rva + 8 * (0:count - 1)), "uint8"), ...
          typecast(uint16 (mod (0:count - 1, 65536)), "uint8"), ...
          typecast(repmat (uint32 (first_function), 1, count), "uint8"), strings];
  blob_put (file, blob_at, blob);
  put (file, directory + 20, [count, count, functions_rva, names_rva, ordinals_rva], "uint32");
end

function [at, rva] = blob_place (file)
  % Where data appended to the last section lies: its file offset and RVA.
  p = pe (file);
  last = numel (p.va);
  at = p.rawptr(last) + p.rawsize(last);
  assert (at == file_size (file), "kiv_crafted_file: the DLL has data after its last section (not stripped?)");
  rva = p.va(last) + p.rawsize(last);
end

function blob_put (file, at, blob)
  % Appends BLOB at AT, padded, and grows the last section over it.
  p = pe (file);
  last = numel (p.va);
  blob = [blob, zeros(1, 512 * ceil (numel (blob) / 512) - numel (blob), "uint8")];
  put (file, at, blob, "uint8");
  put (file, p.section_at(last) + 8, p.rawsize(last) + numel (blob), "uint32");
  put (file, p.section_at(last) + 16, p.rawsize(last) + numel (blob), "uint32");
end

function pe_imports (file)
  [dlls, each] = deal (1024, 48);
  [blob_at, blob_rva] = blob_place (file);
  descriptors_rva = blob_rva;
  thunks_rva = descriptors_rva + 20 * (dlls + 1);
  names_rva = thunks_rva + 8 * (each + 1) * dlls;
  dll_names = uint8 (sprintf ("d%04d.dll\0\0\0", 0:dlls - 1));          % 12 bytes each
  dll_names_rva = names_rva;
  hints = uint8 (sprintf ("\0\0n%05d\0\0", 0:dlls * each - 1));     % 10 bytes each
  hints_rva = dll_names_rva + numel (dll_names);
  descriptors = zeros (5, dlls + 1);
  descriptors(1, 1:dlls) = thunks_rva + 8 * (each + 1) * (0:dlls - 1);
  descriptors(4, 1:dlls) = dll_names_rva + 12 * (0:dlls - 1);
  descriptors(5, 1:dlls) = descriptors(1, 1:dlls);
  thunks = zeros (each + 1, dlls);
  thunks(1:each, :) = reshape (hints_rva + 10 * (0:dlls * each - 1), each, dlls);
  blob = [typecast(uint32 (descriptors(:)'), "uint8"), typecast(uint64 (thunks(:)'), "uint8"), dll_names, hints];
  blob_put (file, blob_at, blob);
  p = pe (file);
  put (file, p.directories_at + 8, [descriptors_rva, 20 * (dlls + 1)], "uint32");
end

function pe_unmapped (file)
  p = pe (file);
  at = rva_offset (p, p.import_rva);
  for d = 0:63
    descriptor = get (file, at + 20 * d, "uint32", 5);
    if (descriptor(4) == 0)
      break;
    end
    dll = get (file, rva_offset (p, descriptor(4)), "uint8", 14)';
    if (strcmpi (char (dll), "KivControl.dll"))
      lookup = descriptor(1);
      if (lookup == 0)
        lookup = descriptor(5);
      end
      put (file, rva_offset (p, lookup), hex2dec ("7fff0000"), "uint64");
      return;
    end
  end
  error ("kiv_crafted_file: %s imports nothing from KivControl.dll", file);
end

function s = sections (file)
  % The section table of a 64-bit ELF file: where each entry lies (AT),
  % its type, file offset, size and link.
  s.shoff = get (file, 40, "uint64", 1);
  count = get (file, 60, "uint16", 1);
  s.at = s.shoff + 64 * (0:count - 1)';
  for k = 1:count
    s.type(k, 1) = get (file, s.at(k) + 4, "uint32", 1);
    s.offset(k, 1) = get (file, s.at(k) + 24, "uint64", 1);
    s.link(k, 1) = get (file, s.at(k) + 40, "uint32", 1);
  end
end

function p = pe (file)
  % The sections and the export and import directories of a PE32+ file.
  pe_at = get (file, 60, "uint32", 1);
  count = get (file, pe_at + 6, "uint16", 1);
  optsize = get (file, pe_at + 20, "uint16", 1);
  optional_at = pe_at + 24;
  p.directories_at = optional_at + 112;
  directories = get (file, p.directories_at, "uint32", 4);
  p.export_rva = directories(1);
  p.import_rva = directories(3);
  p.section_at = optional_at + optsize + 40 * (0:count - 1)';
  for k = 1:count
    fields = get (file, p.section_at(k) + 8, "uint32", 4);
    [p.vsize(k, 1), p.va(k, 1), p.rawsize(k, 1), p.rawptr(k, 1)] = deal (fields(1), fields(2), fields(3), fields(4));
  end
end

function offset = rva_offset (p, rva)
  k = find (rva >= p.va & rva < p.va + p.rawsize, 1);
  offset = p.rawptr(k) + rva - p.va(k);
end

function n = file_size (file)
  n = dir (file).bytes;
end

function values = get (file, offset, type, count)
  fid = fopen (file, "r");
  fseek (fid, offset, "bof");
  values = fread (fid, count, ["*" type]);
  fclose (fid);
  values = double (values);
end

function put (file, offset, values, type)
  fid = fopen (file, "r+");
  fseek (fid, offset, "bof");
  fwrite (fid, values, type);
  fclose (fid);
end

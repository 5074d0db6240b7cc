function info = kivcheck_binary(file)
%KIVCHECK_BINARY Reads a library or MEX file as a loader would see it.
%   INFO = KIVCHECK_BINARY(FILE) tells an ELF file from a PE file by its
%   first bytes and hands it to kivcheck_read_elf or kivcheck_read_pe.
%   INFO has these fields:
%     path, name  the file, and its own name
%     format      'ELF', 'PE', or '' when it is neither
%     kind        'library', 'program', 'object', 'other' or ''
%     bits        32 or 64 (0 when unknown)
%     machine     'x86-64', 'x86', 'arm64', 'arm', ... or 'unknown'
%     exports     names, kinds ('function', 'data', 'forward' or
%                 'unknown') and forwards (PE 'DLL.name', else ''), rows
%     undefined   ELF: names the file needs from others, and from (the
%                 library a symbol version names, or '')
%     needed      ELF: the libraries it needs (DT_NEEDED)
%     imports     PE: struct array of dll and the names taken from it
%     rpath, runpath, soname   ELF: the loader's search entries
%     problems    sentences, one for each thing that could not be read
%   The file is only read, never loaded.
info = struct('path', file, 'name', '', 'format', '', 'kind', '', 'bits', 0, ...
              'machine', 'unknown', ...
              'exports', struct('names', {{}}, 'kinds', {{}}, 'forwards', {{}}), ...
              'undefined', struct('names', {{}}, 'from', {{}}), ...
              'needed', {{}}, 'imports', struct('dll', {}, 'names', {}), ...
              'rpath', '', 'runpath', '', 'soname', '', 'problems', {{}});
[img, problem] = kivcheck_image(file);
info.name = img.name;
if ~isempty(problem)
  info.problems{end + 1} = problem;
  return;
end
closer = onCleanup(@() fclose(img.fid)); %#ok<NASGU> closes the file on return
head = double(kivcheck_bytes(img, 0, min(4, img.size)))';
if isequal(head, [127 69 76 70])
  info = kivcheck_read_elf(img, info);
elseif numel(head) >= 2 && isequal(head(1:2), [77 90])
  info = kivcheck_read_pe(img, info);
else
  info.problems{end + 1} = sprintf('%s is not a library: it is neither a Windows DLL nor a Linux shared object.', img.name);
end
end

function names = kivcheck_imports(info, library)
%KIVCHECK_IMPORTS The names that a MEX file imports from KivControl.
%   NAMES = KIVCHECK_IMPORTS(INFO, LIBRARY) reads them from the file's own
%   import table (INFO from kivcheck_binary). LIBRARY is the KivControl file
%   name that the MEX file records ('KivControl.dll', 'libKivControl.so').
%   A PE file names the DLL of every import, so the names are those listed
%   under LIBRARY. An ELF file names no library for an undefined symbol, so
%   the names are its undefined, non-weak symbols less those that another
%   library serves: a symbol whose version names another library (every
%   symbol of the C and C++ runtimes is versioned), and the host's own
%   API, which the C library interface of KivControl can never hold: the
%   mx and mex functions and C++ names (_Z...). A symbol versioned against
%   LIBRARY itself counts as KivControl's. A weak symbol never stops a load.
names = {};
if strcmp(info.format, 'PE')
  for k = 1:numel(info.imports)
    if strcmpi(info.imports(k).dll, library)
      names = [names, info.imports(k).names]; %#ok<AGROW>
    end
  end
elseif strcmp(info.format, 'ELF')
  from = info.undefined.from;
  host = ~cellfun('isempty', regexp(info.undefined.names, '^(mx|mex|_Z)', 'once'));
  keep = (cellfun('isempty', from) & ~host) | strcmp(from, library);
  names = info.undefined.names(keep);
end
names = unique(names);
names = names(:)';
end

% kivcheck on the Windows build, read from Linux in octave-cli: the built
% .mexw64 folder, KivControl.dll fixtures cross-built with MinGW-w64 (one
% without some names, a 32-bit one, one with a name of the wrong kind, the
% kivtrace proxy forwarding to the real DLL), none found, and the
% readers against damaged copies of a .mexw64 file. Octave on Linux runs
% none of them, which the verdict says first; each file's loads is still
% its verdict in 64-bit MATLAB on Windows. Run by
% scripts/test-windows.sh with the Windows matlab folder first on the path.
1;

%!shared win_dir, imports, names, def
%! win_dir = fileparts (file_in_loadpath ("kivinit.mexw64"));
%! imports = kiv_gateway_imports ();
%! names = imports(:, 1)';
%! def = fullfile (fileparts (which ("kiv_fixture_library")), "..", "kivcheck", "proxy_forwards.def");

%!function text = other_system (folder, release)
%!  % The verdict on the .mexw64 files in Octave on Linux.
%!  if (nargin < 2)
%!    release = "kivcontrol-<version>";
%!  end
%!  text = ["The MEX files in " folder " are .mexw64 files, for 64-bit MATLAB on Windows: Octave does not load them, " ...
%!          "so none of them will run here; use the Octave bundle (" release "-linux-x86_64-octave.tar.gz) or the Octave package."];
%!endfunction

%!function last = last_line (folder)
%!  old = path ();
%!  addpath (folder);
%!  lines = strsplit (strtrim (evalc ("kivcheck")), "\n");
%!  path (old);
%!  last = lines{end};
%!endfunction

%!test
%! % The built folder with the simulated KivControl.dll: every gateway
%! % loads in MATLAB on Windows, each importing from KivControl.dll
%! % exactly its names; none runs here, so ok is false.
%! r = kiv_check_folder (win_dir);
%! verdict = other_system (win_dir, kiv_release_of (win_dir));
%! assert ({r.ok, r.problems}, {false, {verdict}});
%! assert ({r.library, r.format, r.machine, r.where}, ...
%!         {fullfile(win_dir, "KivControl.dll"), "PE", "x86-64", "beside the MEX files"});
%! assert (all ([r.gateways.loads]));
%! for k = 1:rows (imports)
%!   assert (isequal (r.gateways(k).imports, sort (imports{k, 2})), names{k});
%! end
%! assert (last_line (win_dir), verdict);
%! old = path ();
%! addpath (win_dir);
%! printed = evalc ("kivcheck");
%! path (old);
%! assert (! isempty (strfind (printed, "  Loading     19 of 19 MEX files, in 64-bit MATLAB on Windows\n")), printed);
%! assert (isempty (strfind (printed, "here will load")), printed);

%!test
%! % KivControl.dll fixtures beside copies of the .mexw64 files. Columns:
%! % compiler, its arguments, the closing sentence, machine, the gateways
%! % that load ("all", or those that do not, as a cell).
%! cases = {"x86_64-w64-mingw32-gcc", {"-DOMIT_get_Noise", "-DOMIT_Usemouse"}, ...
%!          "KivControl.dll lacks get_Noise and Usemouse: kivgetposition and kivgetnoise will not load.", "x86-64", {"kivgetposition", "kivgetnoise"};
%!          "x86_64-w64-mingw32-gcc", {"-DOMIT_DO_Bit"}, ...
%!          "KivControl.dll lacks DO_Bit: kivbit will not load.", "x86-64", {"kivbit"};
%!          "i686-w64-mingw32-gcc", {}, ...
%!          "KivControl.dll is a 32-bit (x86) DLL; 64-bit MATLAB needs a 64-bit (x64) build of it.", "x86", names;
%!          "x86_64-w64-mingw32-gcc", {"-DUSEMOUSE_AS_FUNCTION"}, ...
%!          "KivControl.dll exports Usemouse as a function, not as data: kivgetposition will load, but will read the function's code as the value of Usemouse, so its results in MATLAB will be wrong.", "x86-64", {};
%!          "x86_64-w64-mingw32-gcc", {"-DKIV_INIT_AS_DATA"}, ...
%!          "KivControl.dll exports Kiv_Init as data, not as a function: kivinit will load, but calling it will run data as code, which crashes MATLAB.", "x86-64", {}};
%! scratch = tempname ();
%! mkdir (scratch);
%! unwind_protect
%!   for c = 1:rows (cases)
%!     [compiler, args, sentence, machine, failing] = cases{c, :};
%!     folder = kiv_fixture_folder (win_dir, "mexw64", scratch);
%!     kiv_fixture_library (compiler, fullfile (folder, "KivControl.dll"), args{:});
%!     r = kiv_check_folder (folder);
%!     assert (isequal (r.problems, {other_system(folder), sentence}), strjoin (r.problems, " | "));
%!     assert ({r.ok, r.format, r.machine}, {false, "PE", machine});
%!     assert (isequal ([r.gateways.loads], ! ismember (names, failing)), sentence);
%!     assert (last_line (folder), other_system (folder));
%!   end
%!   % A 64-bit DLL of another machine (arm64) in place: Windows takes the
%!   % first file of the name and fails, so the verdict names that file.
%!   folder = kiv_fixture_folder (win_dir, "mexw64", scratch);
%!   dll = fullfile (folder, "KivControl.dll");
%!   kiv_fixture_library ("x86_64-w64-mingw32-gcc", dll);
%!   fid = fopen (dll, "r+");
%!   fseek (fid, 60, "bof");
%!   fseek (fid, fread (fid, 1, "uint32") + 4, "bof");
%!   fwrite (fid, hex2dec ("aa64"), "uint16");
%!   fclose (fid);
%!   r = kiv_check_folder (folder);
%!   assert ({r.library, r.machine}, {dll, "arm64"});
%!   assert (r.problems, {other_system(folder), "KivControl.dll is a 64-bit (arm64) DLL; 64-bit MATLAB needs a 64-bit (x64) build of it."});
%!   assert (! any ([r.gateways.loads]));
%!   % No DLL beside the MEX files: where it must go.
%!   folder = kiv_fixture_folder (win_dir, "mexw64", scratch);
%!   r = kiv_check_folder (folder);
%!   assert ({r.ok, r.library, r.searched}, {false, "", {folder}});
%!   assert (r.problems, {other_system(folder), ["KivControl.dll was not found, so none of the MEX files will load: put it beside them in " folder ", or in a folder on PATH."]});
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (scratch, "s");
%! end_unwind_protect

%!test
%! % The kivtrace proxy as KivControl.dll, forwarding the three variables
%! % to KivControl-real.dll. Columns: the real DLL's arguments ("none": no
%! % real DLL), the sentence (empty: ok), the gateways that do not load.
%! cases = {{}, "", {};
%!          {"-DOMIT_Usemouse"}, "KivControl.dll lacks Usemouse: kivgetposition will not load.", {"kivgetposition"};
%!          "none", "KivControl.dll is the kivtrace proxy and forwards nChans, Status and Usemouse to KivControl-real.dll, which was not found beside it: QMStat, kivgettrace, kivgetlevel and kivgetposition will not load.", ...
%!          {"QMStat", "kivgettrace", "kivgetlevel", "kivgetposition"}};
%! scratch = tempname ();
%! mkdir (scratch);
%! unwind_protect
%!   for c = 1:rows (cases)
%!     [real_args, sentence, failing] = cases{c, :};
%!     folder = kiv_fixture_folder (win_dir, "mexw64", scratch);
%!     kiv_fixture_library ("x86_64-w64-mingw32-gcc", fullfile (folder, "KivControl.dll"), "-DKIVTRACE_PROXY", ...
%!                          "-DOMIT_nChans", "-DOMIT_Status", "-DOMIT_Usemouse", def);
%!     if (iscell (real_args))
%!       kiv_fixture_library ("x86_64-w64-mingw32-gcc", fullfile (folder, "KivControl-real.dll"), real_args{:});
%!     end
%!     r = kiv_check_folder (folder);
%!     assert (r.proxy);
%!     if (isempty (sentence))
%!       assert (isequal (r.problems, {other_system(folder)}), strjoin (r.problems, " | "));
%!       assert (r.real, fullfile (folder, "KivControl-real.dll"));
%!     else
%!       assert (isequal (r.problems, {other_system(folder), sentence}), strjoin (r.problems, " | "));
%!     end
%!     assert (isequal ([r.gateways.loads], ! ismember (names, failing)), sentence);
%!   end
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (scratch, "s");
%! end_unwind_protect

%!test
%! % A built .mexw64 file whose first name imported from KivControl.dll
%! % lies outside every section: damaged, so it is not counted as loading,
%! % and no name is read from elsewhere in the file.
%! scratch = tempname ();
%! mkdir (scratch);
%! unwind_protect
%!   folder = kiv_fixture_folder (win_dir, "mexw64", scratch);
%!   copyfile (fullfile (win_dir, "KivControl.dll"), folder);
%!   target = fullfile (folder, "kivgetposition.mexw64");
%!   kiv_crafted_file ("pe-unmapped", fullfile (win_dir, "kivgetposition.mexw64"), target);
%!   r = kiv_check_folder (folder);
%!   assert (r.problems, {other_system(folder), "kivgetposition.mexw64 is damaged: 1 of the names it imports from KivControl.dll lie outside its sections."});
%!   at = strcmp (names, "kivgetposition");
%!   assert (isempty (r.gateways(at).imports) && ! r.gateways(at).loads);
%!   assert ([r.gateways(! at).loads]);
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (scratch, "s");
%! end_unwind_protect

%!test
%! % A .mexw64 file cut short and changed in place: kivcheck reads its import
%! % table and gives sentences, never an error.
%! scratch = tempname ();
%! mkdir (scratch);
%! unwind_protect
%!   folder = fullfile (scratch, "mex");
%!   mkdir (folder);
%!   copyfile (fullfile (win_dir, "kivinit.mexw64"), folder);
%!   copyfile (fullfile (win_dir, "kivinit.m"), folder);
%!   copyfile (fullfile (win_dir, "KivControl.dll"), folder);
%!   addpath (folder);
%!   base = kivcheck ();
%!   verdict = other_system (folder);
%!   assert (base.problems, {verdict});
%!   [files, what] = kiv_mutations (fullfile (win_dir, "kivgetposition.mexw64"), scratch, 80, 41);
%!   target = fullfile (folder, "kivgetposition.mexw64");
%!   for k = 1:numel (files)
%!     movefile (files{k}, target);
%!     try
%!       r = kivcheck ();
%!     catch err
%!       error ("%s: kivcheck failed: %s", what{k}, err.message);
%!     end
%!     context = [what{k} ": " strjoin(r.problems, " | ")];
%!     assert (! r.ok && strcmp (r.problems{1}, verdict), context);
%!     assert (all (cellfun (@(s) ! isempty (regexp (s, '^\S.*\.$', "once")), r.problems)), context);
%!     if (numel (r.problems) == 1)
%!       assert (r.gateways(strcmp (names, "kivgetposition")).loads, context);
%!     end
%!   end
%! unwind_protect_cleanup
%!   rmpath (folder);
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (scratch, "s");
%! end_unwind_protect

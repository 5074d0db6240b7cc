% kivcheck on Linux: the built folders, fixture libraries that lack names
% or hold them as the wrong kind, the loader's search path, the kivtrace
% proxy, files that are no library, wrong calls, and damaged files. Where
% the Octave loader can say whether a gateway loads, a fresh octave-cli
% loads each one and its verdict is compared with kivcheck's.
1;

%!shared octave_dir, matlab_dir, imports, names
%! octave_dir = fileparts (which ("kivinit"));
%! matlab_dir = fullfile (fileparts (octave_dir), "matlab");
%! imports = kiv_gateway_imports ();
%! names = imports(:, 1)';

%!function scratch = new_scratch ()
%!  scratch = tempname ();
%!  mkdir (scratch);
%!endfunction

%!function text = other_host (folder, release)
%!  % The verdict on MATLAB's .mexa64 files on Octave's path.
%!  text = ["The MEX files in " folder " are .mexa64 files, for 64-bit MATLAB on Linux: Octave does not load them, " ...
%!          "so none of them will run here; use the Octave bundle (" release "-linux-x86_64-octave.tar.gz) or the Octave package."];
%!endfunction

%!function drop_scratch (scratch)
%!  confirm_recursive_rmdir (false, "local");
%!  rmdir (scratch, "s");
%!endfunction

%!function assert_report_shape (r)
%!  % Whatever the input, a report of the documented fields and kinds.
%!  assert (islogical (r.ok) && isscalar (r.ok));
%!  assert (islogical (r.simulated) && isscalar (r.simulated));
%!  assert (ischar (r.library) && ischar (r.machine) && ischar (r.format));
%!  for field = {"missing", "wrongkind", "problems", "notes", "searched"}
%!    list = r.(field{1});
%!    assert (iscellstr (list) && (isempty (list) || rows (list) == 1), field{1});
%!  end
%!  assert (all (cellfun (@(s) ! isempty (regexp (s, '^\S.*\.$', "once")), r.problems)), strjoin (r.problems, " | "));
%!  assert (r.ok == isempty (r.problems));
%!endfunction

%!test
%! % The built Octave and MATLAB-ABI folders, with the simulated board
%! % beside the MEX files: each imports from KivControl exactly its names,
%! % read from its own table, and every gateway loads, in Octave the
%! % Octave ones; of MATLAB's .mexa64 files Octave loads none, which the
%! % verdict says, with the bundle to use.
%! old = getenv ("LD_LIBRARY_PATH");
%! setenv ("LD_LIBRARY_PATH", "");
%! unwind_protect
%!   for folder = {octave_dir, matlab_dir}
%!     r = kiv_check_folder (folder{1});
%!     assert_report_shape (r);
%!     assert (r.library, fullfile (folder{1}, "libKivControl.so"));
%!     assert ({r.format, r.machine, r.where}, {"ELF", "x86-64", "beside the MEX files"});
%!     assert (r.folder, folder{1});
%!     assert ({r.gateways.name}, names);
%!     for k = 1:rows (imports)
%!       assert (isequal (r.gateways(k).imports, sort (imports{k, 2})), names{k});
%!     end
%!     assert (isempty (r.missing) && isempty (r.wrongkind) && ! r.proxy);
%!   end
%!   r = kiv_check_folder (octave_dir);
%!   assert (r.ok, strjoin (r.problems, " | "));
%!   assert (all ([r.gateways.loads]));
%!   r = kiv_check_folder (matlab_dir);
%!   assert (r.problems, {other_host(matlab_dir, kiv_release_of (matlab_dir))});
%!   assert (! any ([r.gateways.loads]));
%!   old_path = path ();
%!   addpath (matlab_dir);
%!   printed = strsplit (strtrim (evalc ("kivcheck")), "\n");
%!   path (old_path);
%!   assert (printed(end - 1:end), {"  Loading     0 of 19 MEX files", r.problems{1}});
%!   % So Octave does: it runs kivinit.m, the help file, which says so.
%!   assert (kiv_error (@() kiv_call_in (matlab_dir, "kivinit", 1)).identifier, "kiv:kivinit:notLoaded");
%!   % Printed, it ends with its verdict; with an output it prints nothing.
%!   addpath (octave_dir);
%!   printed = strtrim (evalc ("kivcheck"));
%!   % The simulated board is named as such, with what a rig needs instead.
%!   assert (strsplit (printed, "\n"){end}, ["All 19 MEX files here will load, against the simulated board shipped " ...
%!            "with the toolbox, not a lab's KivControl: for a rig, put the lab's library in place with " ...
%!            "kivsetup('library', FILE)."]);
%!   assert (! isempty (strfind (printed, "the simulated board shipped with the toolbox (it exports KivSim_*)")), printed);
%!   assert (kivcheck ().simulated);
%!   % So is a copy of it given as a candidate, as a lab might take it for its own.
%!   copy = [tempname() ".so"];
%!   copyfile (fullfile (octave_dir, "libKivControl.so"), copy);
%!   candidate = strsplit (strtrim (evalc ("kivcheck (copy)")), "\n"){end};
%!   report = kivcheck (copy);
%!   delete (copy);
%!   assert (candidate, strsplit (printed, "\n"){end});
%!   assert (report.simulated);
%!   assert (! isempty (strfind (printed, fullfile (octave_dir, "libKivControl.so"))));
%!   assert (evalc ("report = kivcheck ();"), "");
%! unwind_protect_cleanup
%!   setenv ("LD_LIBRARY_PATH", old);
%! end_unwind_protect


%!test
%! % MEX files for another system (.mexw64, a stand-in kivinit built with
%! % MinGW-w64) on Octave's path on Linux: read as files only and checked
%! % against the KivControl.dll beside them, whose verdict loads keeps;
%! % but none runs here, which the verdict says first, with the bundle to
%! % use, and ok is false. Octave runs kivinit.m as a script.
%! scratch = new_scratch ();
%! unwind_protect
%!   folder = fullfile (scratch, "win");
%!   mkdir (folder);
%!   dll = fullfile (folder, "KivControl.dll");
%!   kiv_fixture_library ("x86_64-w64-mingw32-gcc", dll);
%!   source = fullfile (scratch, "kivinit.c");
%!   fid = fopen (source, "w");
%!   fputs (fid, "extern int Kiv_Init(void);\nint mexFunction(void) { return Kiv_Init(); }\n");
%!   fclose (fid);
%!   [status, text] = system (sprintf ("x86_64-w64-mingw32-gcc -shared -s -o '%s/kivinit.mexw64' '%s' '%s'", folder, source, dll));
%!   assert (status == 0, text);
%!   copyfile (fullfile (octave_dir, "kivinit.m"), folder);
%!   copyfile (fullfile (octave_dir, "private"), fullfile (folder, "private"));
%!   verdict = ["The MEX files in " folder " are .mexw64 files, for 64-bit MATLAB on Windows: Octave does not load them, " ...
%!              "so none of them will run here; use the Octave bundle (kivcontrol-<version>-linux-x86_64-octave.tar.gz) or the Octave package."];
%!   % Columns: the fixture's flags, the problems after the verdict.
%!   cases = {{}, {};
%!            {"-DOMIT_Kiv_Init"}, {"KivControl.dll lacks Kiv_Init: kivinit will not load."}};
%!   for c = 1:rows (cases)
%!     [flags, rest] = cases{c, :};
%!     kiv_fixture_library ("x86_64-w64-mingw32-gcc", dll, flags{:});
%!     r = kiv_check_folder (folder);
%!     assert_report_shape (r);
%!     assert ({r.ok, r.ext, r.library, r.format}, {false, "mexw64", dll, "PE"});
%!     assert (r.problems, [{verdict}, rest]);
%!     assert (r.gateways(1).loads, isempty (rest));
%!     old_path = path ();
%!     addpath (folder);
%!     printed = strtrim (evalc ("kivcheck"));
%!     path (old_path);
%!     lines = strsplit (printed, "\n");
%!     assert (lines{end}, verdict);
%!     assert (isempty (strfind (printed, "here will load")), printed);
%!     if (isempty (rest))
%!       assert (any (strcmp (lines, "  Loading     1 of 1 MEX files, in 64-bit MATLAB on Windows")), printed);
%!     end
%!   end
%!   assert (kiv_error (@() kiv_call_in (folder, "kivinit", 1)).identifier, "kiv:kivinit:notLoaded");
%! unwind_protect_cleanup
%!   drop_scratch (scratch);
%! end_unwind_protect

%!test
%! % A KivControl without some names: the names, and the gateways they stop,
%! % in both flavours; Octave's own loader agrees gateway by gateway.
%! % Columns: names left out, the sentence kivcheck ends with.
%! cases = {{"get_Noise", "Usemouse"}, "libKivControl.so lacks get_Noise and Usemouse: kivgetposition and kivgetnoise will not load.";
%!          {"nChans"}, "libKivControl.so lacks nChans: kivgettrace and kivgetlevel will not load.";
%!          {"Status", "get_Cursor_Pos", "Kiv_Init"}, "libKivControl.so lacks Kiv_Init, get_Cursor_Pos and Status: kivinit, QMStat, kivgetposition and kivgetcursorpos will not load.";
%!          {"Anaout"}, "libKivControl.so lacks Anaout: kivanalogout will not load."};
%! old = getenv ("LD_LIBRARY_PATH");
%! setenv ("LD_LIBRARY_PATH", "");
%! scratch = new_scratch ();
%! unwind_protect
%!   for c = 1:rows (cases)
%!     [omitted, sentence] = cases{c, :};
%!     library = fullfile (scratch, sprintf ("lib%d.so", c));
%!     flags = strcat ("-DOMIT_", omitted);
%!     kiv_fixture_library ("gcc", library, flags{:});
%!     stopped = cellfun (@(n) any (ismember (n, omitted)), imports(:, 2))';
%!     for flavour = {octave_dir, matlab_dir; "mex", "mexa64"}
%!       folder = kiv_fixture_folder (flavour{1}, flavour{2}, scratch);
%!       copyfile (library, fullfile (folder, "libKivControl.so"));
%!       r = kiv_check_folder (folder);
%!       assert_report_shape (r);
%!       assert (! r.ok);
%!       % Octave loads none of MATLAB's files: that comes first.
%!       expected = {sentence};
%!       if (strcmp (flavour{2}, "mexa64"))
%!         expected = {other_host(folder, "kivcontrol-<version>"), sentence};
%!       end
%!       assert (isequal (r.problems, expected), strjoin (r.problems, " | "));
%!       assert (sort (r.missing), sort (omitted));
%!       assert (isequal ([r.gateways.loads], ! stopped & strcmp (flavour{2}, "mex")), [flavour{2} ": " sentence]);
%!       for k = find (stopped)
%!         assert (r.gateways(k).missing, intersect (imports{k, 2}, omitted));
%!       end
%!       old_path = path ();
%!       addpath (folder);
%!       printed = strsplit (strtrim (evalc ("kivcheck")), "\n");
%!       path (old_path);
%!       assert (printed{end}, expected{1});
%!       if (strcmp (flavour{2}, "mex"))
%!         [predicted, loaded] = kiv_loader_verdicts (folder, octave_dir, "");
%!         assert (isequal (loaded, ! stopped), ["the loader: " sentence]);
%!         assert (predicted, loaded);
%!       end
%!     end
%!   end
%! unwind_protect_cleanup
%!   drop_scratch (scratch);
%!   setenv ("LD_LIBRARY_PATH", old);
%! end_unwind_protect

%!test
%! % A library without a section table, which the loader does not need:
%! % kivcheck reads it as the loader does, from its dynamic segment.
%! old = getenv ("LD_LIBRARY_PATH");
%! setenv ("LD_LIBRARY_PATH", "");
%! scratch = new_scratch ();
%! unwind_protect
%!   for omitted = {{}, {"Usemouse"}}
%!     folder = kiv_fixture_folder (octave_dir, "mex", scratch);
%!     file = fullfile (folder, "libKivControl.so");
%!     flags = strcat ("-DOMIT_", omitted{1});
%!     kiv_fixture_library ("gcc", file, flags{:});
%!     fid = fopen (file, "r+");
%!     fseek (fid, 40, "bof");
%!     fwrite (fid, zeros (1, 8), "uint8");   % e_shoff
%!     fseek (fid, 58, "bof");
%!     fwrite (fid, zeros (1, 6), "uint8");   % e_shentsize, e_shnum, e_shstrndx
%!     fclose (fid);
%!     r = kiv_check_folder (folder);
%!     assert_report_shape (r);
%!     assert (isequal (r.missing, omitted{1}) || (isempty (r.missing) && isempty (omitted{1})), strjoin (r.problems, " | "));
%!     [predicted, loaded] = kiv_loader_verdicts (folder, octave_dir, "");
%!     assert (isequal (loaded, ! strcmp (names, "kivgetposition") | isempty (omitted{1})), strjoin (r.problems, " | "));
%!     assert (isequal (predicted, loaded), strjoin (r.problems, " | "));
%!   end
%! unwind_protect_cleanup
%!   drop_scratch (scratch);
%!   setenv ("LD_LIBRARY_PATH", old);
%! end_unwind_protect

%!function patch_dynamic (file, tag, value)
%!  % Sets the value of dynamic entry TAG of the 64-bit ELF FILE, found
%!  % through its program headers as the loader finds it.
%!  fid = fopen (file, "r+");
%!  fseek (fid, 32, "bof");
%!  phoff = fread (fid, 1, "uint64");
%!  fseek (fid, 54, "bof");
%!  sizes = fread (fid, 2, "uint16");
%!  found = false;
%!  for k = 0:sizes(2) - 1
%!    fseek (fid, phoff + k * sizes(1), "bof");
%!    if (fread (fid, 1, "uint32") != 2)
%!      continue;
%!    end
%!    fseek (fid, phoff + k * sizes(1) + 8, "bof");
%!    at = fread (fid, 1, "uint64");
%!    fseek (fid, phoff + k * sizes(1) + 32, "bof");
%!    count = fread (fid, 1, "uint64") / 16;
%!    for e = 0:count - 1
%!      fseek (fid, at + 16 * e, "bof");
%!      if (fread (fid, 1, "int64") == tag)
%!        fseek (fid, at + 16 * e + 8, "bof");
%!        fwrite (fid, value, "uint64");
%!        found = true;
%!        break;
%!      end
%!    end
%!  end
%!  fclose (fid);
%!  assert (found, sprintf ("no dynamic entry %d in %s", tag, file));
%!endfunction

%!test
%! % The loader reads the dynamic segment, never the section table: a
%! % dynamic segment that places a table outside every load segment (which
%! % crashes Octave on loading) is reported even when the section table is
%! % sound, in the library and in a MEX file; a section table of junk
%! % entries, which the loader ignores, gives way to the dynamic segment.
%! % Columns: the file damaged, the damage, the sentence (empty: ok), the
%! % gateways that load ("all", "none", or the one that does not).
%! far = 0x7fff00000000;
%! cases = {"libKivControl.so", {"dynamic", 5, far}, "libKivControl.so is damaged: its dynamic segment places its string table outside every load segment.", "none";
%!          "libKivControl.so", {"dynamic", 6, far}, "libKivControl.so is damaged: its dynamic segment places its symbol table outside every load segment.", "none";
%!          "kivinit.mex", {"dynamic", 6, far}, "kivinit.mex is damaged: its dynamic segment places its symbol table outside every load segment.", "kivinit";
%!          "libKivControl.so", {"sections", 0x41, 200}, "", "all";
%!          "libKivControl.so", {"sections", 12, 200}, "", "all"};
%! old = getenv ("LD_LIBRARY_PATH");
%! setenv ("LD_LIBRARY_PATH", "");
%! scratch = new_scratch ();
%! unwind_protect
%!   for c = 1:rows (cases)
%!     [damaged, damage, sentence, loads] = cases{c, :};
%!     folder = kiv_fixture_folder (octave_dir, "mex", scratch);
%!     kiv_fixture_library ("gcc", fullfile (folder, "libKivControl.so"));
%!     file = fullfile (folder, damaged);
%!     if (strcmp (damage{1}, "dynamic"))
%!       patch_dynamic (file, damage{2}, damage{3});
%!     else
%!       % e_shoff at the program headers, entries of the wrong size.
%!       fid = fopen (file, "r+");
%!       fseek (fid, 40, "bof");
%!       fwrite (fid, 64, "uint64");
%!       fseek (fid, 58, "bof");
%!       fwrite (fid, [damage{2:3}], "uint16");
%!       fclose (fid);
%!     end
%!     r = kiv_check_folder (folder);
%!     assert_report_shape (r);
%!     switch (loads)
%!       case "all"
%!         loads = true (1, 19);
%!       case "none"
%!         loads = false (1, 19);
%!       otherwise
%!         loads = ! strcmp (names, loads);
%!     end
%!     assert (isequal ([r.gateways.loads], loads), sprintf ("case %d: %s", c, strjoin (r.problems, " | ")));
%!     old_path = path ();
%!     addpath (folder);
%!     printed = strsplit (strtrim (evalc ("kivcheck")), "\n");
%!     path (old_path);
%!     if (isempty (sentence))
%!       assert (r.ok, strjoin (r.problems, " | "));
%!       assert (isempty (r.missing));
%!       assert (printed{end}, "All 19 MEX files here will load.");
%!       assert (! r.simulated);
%!       % The loader agrees: the library loads and serves every gateway.
%!       [predicted, loaded] = kiv_loader_verdicts (folder, octave_dir, "");
%!       assert ({predicted, loaded}, {true(1, 19), true(1, 19)});
%!     else
%!       assert (r.problems, {sentence});
%!       assert (printed{end}, sentence);
%!     end
%!   end
%! unwind_protect_cleanup
%!   drop_scratch (scratch);
%!   setenv ("LD_LIBRARY_PATH", old);
%! end_unwind_protect

%!test
%! % Names of the right spelling but the wrong kind. The loader binds a
%! % name whatever its kind, so every gateway loads (Octave's loader
%! % agrees), and the count says so; the sentence says what goes wrong in
%! % Octave then, so ok is false. Columns: the fixture's flag, the name, the
%! % sentence.
%! cases = {"-DUSEMOUSE_AS_FUNCTION", "Usemouse", "libKivControl.so exports Usemouse as a function, not as data: kivgetposition will load, but will read the function's code as the value of Usemouse, so its results in Octave will be wrong.";
%!          "-DNCHANS_AS_FUNCTION", "nChans", "libKivControl.so exports nChans as a function, not as data: kivgettrace and kivgetlevel will load, but will read the function's code as the channel count nChans, so in Octave they will fail with an error, or give wrong results should that count be in range.";
%!          "-DKIV_INIT_AS_DATA", "Kiv_Init", "libKivControl.so exports Kiv_Init as data, not as a function: kivinit will load, but calling it will run data as code, which crashes Octave."};
%! scratch = new_scratch ();
%! unwind_protect
%!   for c = 1:rows (cases)
%!     [flag, name, sentence] = cases{c, :};
%!     folder = kiv_fixture_folder (octave_dir, "mex", scratch);
%!     kiv_fixture_library ("gcc", fullfile (folder, "libKivControl.so"), flag);
%!     r = kiv_check_folder (folder);
%!     assert_report_shape (r);
%!     assert (r.wrongkind, {name});
%!     assert (r.missing, cell (1, 0));
%!     assert (r.problems, {sentence});
%!     assert (all ([r.gateways.loads]));
%!     old_path = path ();
%!     addpath (folder);
%!     printed = strsplit (strtrim (evalc ("kivcheck")), "\n");
%!     path (old_path);
%!     assert (printed(end - 1:end), {"  Loading     19 of 19 MEX files", sentence});
%!     if (strcmp (name, "nChans"))
%!       % So they do: in a fresh process (this one keeps the library it
%!       % loaded), each refuses the count it read from the code.
%!       script = sprintf (["addpath ('%s'); for g = {'kivgettrace', 'kivgetlevel'}, " ...
%!                          "try, feval (g{1}); disp ('no error'); catch e, disp (e.message); end; end"], folder);
%!       [status, text] = system (sprintf ("octave-cli --no-gui --norc --no-history --quiet --eval \"%s\"", script));
%!       assert (status, 0, text);
%!       assert (numel (strfind (text, "The board reports nChans = ")), 2, text);
%!     end
%!   end
%!   [predicted, loaded] = kiv_loader_verdicts (folder, octave_dir, "");
%!   assert ({predicted, loaded}, {true(1, 19), true(1, 19)});
%! unwind_protect_cleanup
%!   drop_scratch (scratch);
%! end_unwind_protect

%!test
%! % A library with none of the names, in place and as a candidate with no
%! % MEX files: the verdict lists what is needed, and by which MEX files.
%! needs = ["They need the operations Kiv_Init (kivinit), Kiv_Clear (kivclose), Reset_Status (kivreset), Check (kivrun), " ...
%!          "get_Rawtrace (kivgettrace), get_Level (kivgetlevel), Set_Window (kivsetwindow), set_Noise (kivsetnoise), " ...
%!          "get_Noise (kivgetnoise), ShiftOffset (kivoffset), SetZero (kivzero), Use_Mouse (kivusemouse), " ...
%!          "get_Cursor_Pos (kivgetposition and kivgetcursorpos), get_Eye (kivgetposition), DO_Word (kivword), DO_Bit (kivbit), " ...
%!          "Pulse (kivpulse) and Anaout (kivanalogout), and the variables nChans (kivgettrace and kivgetlevel), Status (QMStat) " ...
%!          "and Usemouse (kivgetposition)."];
%! scratch = new_scratch ();
%! unwind_protect
%!   folder = kiv_fixture_folder (octave_dir, "mex", scratch);
%!   library = fullfile (folder, "libKivControl.so");
%!   source = fullfile (scratch, "other.c");
%!   fid = fopen (source, "w");
%!   fputs (fid, "int some_other_function(void) { return 0; }\n");
%!   fclose (fid);
%!   [status, text] = system (sprintf ("gcc -shared -fPIC -o '%s' '%s'", library, source));
%!   assert (status == 0, text);
%!   r = kiv_check_folder (folder);
%!   assert (r.problems, {["libKivControl.so exports none of KivControl's operations and variables: none of the MEX files will load against it. " needs]});
%!   assert (! any ([r.gateways.loads]));
%!   old_path = path ();
%!   unwind_protect
%!     rmpath (octave_dir);
%!     tools = fullfile (scratch, "tools");
%!     mkdir (tools);
%!     copyfile (fullfile (octave_dir, "kivcheck.m"), tools);
%!     copyfile (fullfile (octave_dir, "private"), fullfile (tools, "private"));
%!     addpath (tools);
%!     r = kivcheck (library);
%!   unwind_protect_cleanup
%!     path (old_path);
%!   end_unwind_protect
%!   assert (r.problems, {["libKivControl.so exports none of KivControl's operations and variables: none of the MEX files would load against it. " needs]});
%! unwind_protect_cleanup
%!   drop_scratch (scratch);
%! end_unwind_protect

%!test
%! % A 32-bit libKivControl.so beside the MEX files, the only one there
%! % is: the loader passes over it, and the verdict names it and the
%! % build that is needed; Octave's loader agrees that nothing loads.
%! old = getenv ("LD_LIBRARY_PATH");
%! setenv ("LD_LIBRARY_PATH", "");
%! scratch = new_scratch ();
%! unwind_protect
%!   folder = kiv_fixture_folder (octave_dir, "mex", scratch);
%!   library = fullfile (folder, "libKivControl.so");
%!   kiv_fixture_library ("gcc", library, "-m32", "-nostdlib");
%!   r = kiv_check_folder (folder);
%!   assert_report_shape (r);
%!   assert ({r.ok, r.library}, {false, ""});
%!   assert (r.problems, {[library " is a 32-bit (x86) shared object, which the loader passes over; 64-bit Octave needs a 64-bit (x86-64) build of it."]});
%!   assert (r.notes, cell (1, 0));
%!   assert ({r.passedover, r.format, r.machine}, {library, "ELF", "x86"});
%!   % Printed, the body agrees: the file is there, but passed over.
%!   old_path = path ();
%!   addpath (folder);
%!   printed = strtrim (evalc ("kivcheck"));
%!   path (old_path);
%!   lines = strsplit (printed, "\n");
%!   assert (lines(3:4), {["  KivControl  " library ", passed over by the loader"], "              Linux shared object, x86"});
%!   assert (isempty (strfind (printed, "not found")), printed);
%!   assert (lines{end}, r.problems{1});
%!   [predicted, loaded] = kiv_loader_verdicts (folder, octave_dir, "");
%!   assert ({predicted, loaded}, {false(1, 19), false(1, 19)});
%! unwind_protect_cleanup
%!   setenv ("LD_LIBRARY_PATH", old);
%!   drop_scratch (scratch);
%! end_unwind_protect

%!test
%! % Other MEX files beside the nineteen (a kivsim, say) are no gateways:
%! % they are neither counted nor read.
%! scratch = new_scratch ();
%! unwind_protect
%!   folder = kiv_fixture_folder (octave_dir, "mex", scratch);
%!   kiv_fixture_library ("gcc", fullfile (folder, "libKivControl.so"));
%!   fid = fopen (fullfile (folder, "kivsim.mex"), "w");
%!   fwrite (fid, "not a MEX file");
%!   fclose (fid);
%!   r = kiv_check_folder (folder);
%!   assert (r.ok, strjoin (r.problems, " | "));
%!   assert ({r.gateways.name}, names);
%! unwind_protect_cleanup
%!   drop_scratch (scratch);
%! end_unwind_protect

%!test
%! % A 32-bit installation, read in the 32-bit layout: a stand-in kivinit
%! % that imports Kiv_Init, and libraries with and without it beside it.
%! old = getenv ("LD_LIBRARY_PATH");
%! setenv ("LD_LIBRARY_PATH", "");
%! scratch = new_scratch ();
%! unwind_protect
%!   folder = fullfile (scratch, "x86");
%!   mkdir (folder);
%!   library = fullfile (folder, "libKivControl.so");
%!   kiv_fixture_library ("gcc", library, "-m32", "-nostdlib");
%!   source = fullfile (scratch, "kivinit.c");
%!   fid = fopen (source, "w");
%!   fputs (fid, "extern int Kiv_Init(void);\nint mexFunction(void) { return Kiv_Init(); }\n");
%!   fclose (fid);
%!   command = sprintf ("gcc -m32 -shared -nostdlib -fPIC -o '%s/kivinit.mex' '%s' -L'%s' -lKivControl -Wl,-rpath,'$ORIGIN'", ...
%!                      folder, source, folder);
%!   [status, text] = system (command);
%!   assert (status == 0, text);
%!   r = kiv_check_folder (folder);
%!   assert (r.ok, strjoin (r.problems, " | "));
%!   assert ({r.machine, r.gateways(1).imports}, {"x86", {"Kiv_Init"}});
%!   kiv_fixture_library ("gcc", library, "-m32", "-nostdlib", "-DOMIT_Kiv_Init");
%!   r = kiv_check_folder (folder);
%!   assert (r.problems, {"libKivControl.so lacks Kiv_Init: kivinit will not load."});
%! unwind_protect_cleanup
%!   setenv ("LD_LIBRARY_PATH", old);
%!   drop_scratch (scratch);
%! end_unwind_protect

%!test
%! % The loader's search: a library only on LD_LIBRARY_PATH is found there;
%! % none anywhere is reported with where it looked; one on LD_LIBRARY_PATH
%! % wins over the one beside the MEX files (RUNPATH comes after it), as the
%! % real loader shows; one of another machine there is passed over.
%! old = getenv ("LD_LIBRARY_PATH");
%! scratch = new_scratch ();
%! unwind_protect
%!   bare = kiv_fixture_folder (octave_dir, "mex", scratch);
%!   elsewhere = fullfile (scratch, "elsewhere");
%!   empty = fullfile (scratch, "empty");
%!   mkdir (elsewhere);
%!   mkdir (empty);
%!   kiv_fixture_library ("gcc", fullfile (elsewhere, "libKivControl.so"));
%!
%!   setenv ("LD_LIBRARY_PATH", [empty ":" elsewhere]);
%!   r = kiv_check_folder (bare);
%!   assert_report_shape (r);
%!   assert (r.ok, strjoin (r.problems, " | "));
%!   assert ({r.library, r.where}, {fullfile(elsewhere, "libKivControl.so"), "on LD_LIBRARY_PATH"});
%!   assert (r.searched(1:2), {empty, elsewhere});
%!
%!   setenv ("LD_LIBRARY_PATH", empty);
%!   r = kiv_check_folder (bare);
%!   assert_report_shape (r);
%!   assert ({r.ok, r.library}, {false, ""});
%!   assert (r.problems, {["libKivControl.so was not found, so none of the MEX files will load: put it beside them in " bare ", or in a folder on LD_LIBRARY_PATH."]});
%!   assert (r.searched(1:2), {empty, bare});
%!   assert (any (strcmp (r.searched, "/usr/lib")));
%!   assert (! any ([r.gateways.loads]));
%!   [predicted, loaded] = kiv_loader_verdicts (bare, octave_dir, empty);
%!   assert ({predicted, loaded}, {false(1, 19), false(1, 19)});
%!
%!   % Beside: the full library. On LD_LIBRARY_PATH: one without get_Eye.
%!   full = kiv_fixture_folder (octave_dir, "mex", scratch);
%!   kiv_fixture_library ("gcc", fullfile (full, "libKivControl.so"));
%!   lacking = fullfile (scratch, "lacking");
%!   mkdir (lacking);
%!   kiv_fixture_library ("gcc", fullfile (lacking, "libKivControl.so"), "-DOMIT_get_Eye");
%!   setenv ("LD_LIBRARY_PATH", lacking);
%!   r = kiv_check_folder (full);
%!   assert ({r.library, r.where}, {fullfile(lacking, "libKivControl.so"), "on LD_LIBRARY_PATH"});
%!   assert (r.problems, {"libKivControl.so lacks get_Eye: kivgetposition will not load."});
%!   [predicted, loaded] = kiv_loader_verdicts (full, octave_dir, lacking);
%!   assert (loaded, ! strcmp (names, "kivgetposition"));
%!   assert (predicted, loaded);
%!
%!   % On LD_LIBRARY_PATH, a 32-bit build and the same library marked as
%!   % arm64: both passed over, so the one beside the MEX files is used.
%!   bytes = fileread (fullfile (lacking, "libKivControl.so"));
%!   bytes(19:20) = char ([183 0]);
%!   fid = fopen (fullfile (lacking, "libKivControl.so"), "w");
%!   fwrite (fid, bytes);
%!   fclose (fid);
%!   x86 = fullfile (scratch, "x86");
%!   mkdir (x86);
%!   kiv_fixture_library ("gcc", fullfile (x86, "libKivControl.so"), "-m32", "-nostdlib");
%!   setenv ("LD_LIBRARY_PATH", [x86 ":" lacking]);
%!   r = kiv_check_folder (full);
%!   assert (r.ok, strjoin (r.problems, " | "));
%!   assert ({r.library, r.where}, {fullfile(full, "libKivControl.so"), "beside the MEX files"});
%!   assert (r.notes, {[fullfile(x86, "libKivControl.so") " was passed over: it is a 32-bit (x86) shared object."], ...
%!                     [fullfile(lacking, "libKivControl.so") " was passed over: it is a 64-bit (arm64) shared object."]});
%!   [predicted, loaded] = kiv_loader_verdicts (full, octave_dir, [x86 ":" lacking]);
%!   assert ({predicted, loaded}, {true(1, 19), true(1, 19)});
%! unwind_protect_cleanup
%!   setenv ("LD_LIBRARY_PATH", old);
%!   drop_scratch (scratch);
%! end_unwind_protect

%!test
%! % The kivtrace proxy: a libKivControl.so with the marker that leaves the
%! % three variables and get_Eye to libKivControl-real.so beside it.
%! % Columns: what the real library leaves out ("none": it is not there),
%! % whether the proxy records RUNPATH $ORIGIN, the sentence (empty: ok),
%! % and whether the gateways load.
%! cases = {"", true, "", true;
%!          "-DOMIT_Usemouse", true, "libKivControl-real.so, behind the kivtrace proxy, lacks Usemouse, which the proxy itself needs: none of the MEX files will load.", false;
%!          "-DOMIT_get_Eye", true, "libKivControl.so lacks get_Eye: kivgetposition will not load.", "kivgetposition";
%!          "none", true, "libKivControl.so is the kivtrace proxy and needs libKivControl-real.so, which was not found beside it: none of the MEX files will load.", false;
%!          "", false, "libKivControl.so is the kivtrace proxy; libKivControl-real.so is beside it, but the proxy records no RUNPATH $ORIGIN, so the loader does not look there: none of the MEX files will load.", false};
%! old = getenv ("LD_LIBRARY_PATH");
%! setenv ("LD_LIBRARY_PATH", "");
%! scratch = new_scratch ();
%! unwind_protect
%!   for c = 1:rows (cases)
%!     [real_flags, origin, sentence, loads] = cases{c, :};
%!     if (ischar (loads))
%!       loads = ! strcmp (names, loads);
%!     else
%!       loads = repmat (loads, 1, 19);
%!     end
%!     folder = kiv_fixture_folder (octave_dir, "mex", scratch);
%!     real = fullfile (folder, "libKivControl-real.so");
%!     real_args = {"-Wl,-soname,libKivControl-real.so"};
%!     if (! isempty (real_flags) && ! strcmp (real_flags, "none"))
%!       real_args{end + 1} = real_flags;
%!     end
%!     kiv_fixture_library ("gcc", real, real_args{:});
%!     proxy_args = {"-DKIVTRACE_PROXY", "-DOMIT_nChans", "-DOMIT_Status", "-DOMIT_Usemouse", "-DOMIT_get_Eye", ...
%!                   real, "-Wl,-soname,libKivControl.so"};
%!     if (origin)
%!       proxy_args{end + 1} = "-Wl,-rpath,$ORIGIN";
%!     end
%!     kiv_fixture_library ("gcc", fullfile (folder, "libKivControl.so"), proxy_args{:});
%!     if (strcmp (real_flags, "none"))
%!       delete (real);
%!     end
%!     r = kiv_check_folder (folder);
%!     assert_report_shape (r);
%!     assert (r.proxy);
%!     if (isempty (sentence))
%!       assert (r.ok, strjoin (r.problems, " | "));
%!       assert (r.real, real);
%!     else
%!       assert (isequal (r.problems, {sentence}), strjoin (r.problems, " | "));
%!     end
%!     [predicted, loaded] = kiv_loader_verdicts (folder, octave_dir, "");
%!     assert (isequal (loaded, loads), ["the loader, case " num2str(c)]);
%!     assert (isequal (predicted, loaded), ["kivcheck, case " num2str(c)]);
%!   end
%! unwind_protect_cleanup
%!   drop_scratch (scratch);
%!   setenv ("LD_LIBRARY_PATH", old);
%! end_unwind_protect

%!test
%! % Files that are no library, checked as candidates and put in place.
%! % Columns: the file's content (cut from the simulated board), the
%! % sentence the one problem starts with.
%! scratch = new_scratch ();
%! unwind_protect
%!   board = fileread (fullfile (octave_dir, "libKivControl.so"));
%!   cases = {"", "libKivControl.so is empty (0 bytes): it is not a library.";
%!            "KivControl\n", "libKivControl.so is not a library: it is neither a Windows DLL nor a Linux shared object.";
%!            board(1:40), "libKivControl.so is cut short: it ends inside its ELF header (40 bytes).";
%!            board(1:5000), "libKivControl.so is cut short or damaged: its section table lies past the end of the file (5000 bytes).";
%!            board(1:end - 100), "libKivControl.so is cut short or damaged: its section table lies past the end of the file"};
%!   for c = 1:rows (cases)
%!     [content, sentence] = cases{c, :};
%!     folder = kiv_fixture_folder (octave_dir, "mex", scratch);
%!     file = fullfile (folder, "libKivControl.so");
%!     fid = fopen (file, "w");
%!     fwrite (fid, content);
%!     fclose (fid);
%!     for candidate = {{}, {file}}
%!       r = kiv_check_folder (folder, candidate{1}{:});
%!       assert_report_shape (r);
%!       assert ({r.ok, r.library}, {false, file});
%!       assert (numel (r.problems), 1);
%!       assert (strncmp (r.problems{1}, sentence, numel (sentence)), r.problems{1});
%!       assert (! any ([r.gateways.loads]));
%!     end
%!   end
%! unwind_protect_cleanup
%!   drop_scratch (scratch);
%! end_unwind_protect

%!test
%! % kivcheck(file) with no MEX files on the path judges the library by
%! % the interface; a Windows DLL is judged as one, 64-bit x64 or not.
%! scratch = new_scratch ();
%! tools = fullfile (scratch, "tools");
%! mkdir (tools);
%! copyfile (fullfile (octave_dir, "kivcheck.m"), tools);
%! copyfile (fullfile (octave_dir, "private"), fullfile (tools, "private"));
%! rmpath (octave_dir);
%! addpath (tools);
%! unwind_protect
%!   r = kivcheck ();
%!   assert (r.problems, {"No kivinit MEX file is on the path: add the folder that holds the MEX files with addpath."});
%!   assert (strtrim (evalc ("kivcheck")), sprintf ("kivcheck\n  MEX files   none on the path\n%s", r.problems{1}));
%!   library = fullfile (scratch, "lib.so");
%!   kiv_fixture_library ("gcc", library, "-DOMIT_Pulse", "-DOMIT_nChans");
%!   r = kivcheck (library);
%!   assert (r.problems, {"lib.so lacks Pulse and nChans: kivgettrace, kivgetlevel and kivpulse would not load."});
%!   r = kivcheck (fullfile (octave_dir, "libKivControl.so"));
%!   assert (r.ok && r.standalone);
%!   printed = strsplit (strtrim (evalc ("kivcheck (fullfile (octave_dir, 'libKivControl.so'))")), "\n");
%!   assert (printed{end}, ["libKivControl.so exports all eighteen operations and three variables as it must; " ...
%!                          "it is the simulated board shipped with the toolbox, not a lab's KivControl: for a rig, " ...
%!                          "check the lab's own library and put it in place with kivsetup('library', FILE)."]);
%!   assert (r.simulated);
%!   % A real-looking KivControl is no simulator.
%!   kiv_fixture_library ("gcc", library);
%!   r = kivcheck (library);
%!   assert ({r.ok, r.simulated}, {true, false});
%!   assert (strsplit (strtrim (evalc ("kivcheck (library)")), "\n"){end}, ...
%!           "lib.so exports all eighteen operations and three variables as it must.");
%!   dll = fullfile (scratch, "KivControl.dll");
%!   kiv_fixture_library ("x86_64-w64-mingw32-gcc", dll, "-DOMIT_get_Level");
%!   r = kivcheck (dll);
%!   assert ({r.format, r.machine}, {"PE", "x86-64"});
%!   assert (r.problems, {"KivControl.dll lacks get_Level: kivgetlevel would not load."});
%!   kiv_fixture_library ("i686-w64-mingw32-gcc", dll);
%!   r = kivcheck (dll);
%!   assert ({r.format, r.machine}, {"PE", "x86"});
%!   assert (r.problems, {"KivControl.dll is a 32-bit (x86) DLL; 64-bit MATLAB needs a 64-bit (x64) build of it."});
%!   % A program and an object file of the right machine are no libraries.
%!   main = fullfile (scratch, "main.c");
%!   fid = fopen (main, "w");
%!   fputs (fid, "int main(void) { return 0; }\n");
%!   fclose (fid);
%!   cases = {sprintf("x86_64-w64-mingw32-gcc -o '%s/main.exe' '%s'", scratch, main), "main.exe", ...
%!            "main.exe is a program, not a Windows DLL: none of the MEX files would load against it.";
%!            sprintf("gcc -c -o '%s/main.o' '%s'", scratch, main), "main.o", ...
%!            "main.o is an object file (not linked), not a Linux shared object: none of the MEX files would load against it."};
%!   for c = 1:rows (cases)
%!     [status, text] = system (cases{c, 1});
%!     assert (status == 0, text);
%!     r = kivcheck (fullfile (scratch, cases{c, 2}));
%!     assert (r.problems, cases(c, 3));
%!   end
%! unwind_protect_cleanup
%!   rmpath (tools);
%!   addpath (octave_dir);
%!   drop_scratch (scratch);
%! end_unwind_protect
%! % With the Octave folder on the path, a candidate of its format is
%! % checked against its MEX files.
%! r = kivcheck (fullfile (matlab_dir, "libKivControl.so"));
%! assert (r.ok && ! r.standalone && all ([r.gateways.loads]));

%!test
%! % Wrong calls raise kiv:kivcheck:<reason>.
%! cases = {{1, 2}, "kiv:kivcheck:tooManyInputs";
%!          {42}, "kiv:kivcheck:notFileName";
%!          {""}, "kiv:kivcheck:notFileName";
%!          {["ab"; "cd"]}, "kiv:kivcheck:notFileName";
%!          {{"libKivControl.so"}}, "kiv:kivcheck:notFileName";
%!          {"/no/such/libKivControl.so"}, "kiv:kivcheck:noSuchFile";
%!          {octave_dir}, "kiv:kivcheck:isFolder"};
%! for c = 1:rows (cases)
%!   err = kiv_error (@() kivcheck (cases{c, 1}{:}));
%!   assert (err.identifier, cases{c, 2});
%! end

% kivcheck's file readers against damaged files: the built library and
% MEX files and a Windows DLL, cut short at many lengths and with bytes
% changed in their headers and tables. Each copy must give a report whose
% problems are sentences, never an error, and a damaged library must never
% pass as the whole one unless the change left what the check reads alone.
1;

%!function check_copies (files, what, call, base)
%!  % Runs CALL on every copy; BASE is the report for the undamaged file.
%!  for k = 1:numel (files)
%!    try
%!      r = call (files{k});
%!    catch err
%!      error ("%s (%s): kivcheck failed: %s", files{k}, what{k}, err.message);
%!    end
%!    context = [what{k} ": " strjoin(r.problems, " | ")];
%!    assert (islogical (r.ok) && r.ok == isempty (r.problems), context);
%!    assert (iscellstr (r.problems) && iscellstr (r.missing), context);
%!    assert (all (cellfun (@(s) ! isempty (regexp (s, '^\S.*\.$', "once")), r.problems)), context);
%!    if (r.ok)
%!      % What passes still holds every name the whole file holds.
%!      assert (isequal (r.missing, base.missing) && strcmp (r.machine, base.machine), context);
%!    end
%!  end
%!endfunction

%!function r = check_in_place (file, target)
%!  % kivcheck of the installation, with FILE put in place as TARGET.
%!  movefile (file, target);
%!  r = kivcheck ();
%!endfunction

%!shared octave_dir, scratch, tools
%! octave_dir = fileparts (which ("kivinit"));
%! scratch = tempname ();
%! mkdir (scratch);
%! % kivcheck alone on the path, so kivcheck(file) reads only that file.
%! tools = fullfile (scratch, "tools");
%! mkdir (tools);
%! copyfile (fullfile (octave_dir, "kivcheck.m"), tools);
%! copyfile (fullfile (octave_dir, "private"), fullfile (tools, "private"));

%!test
%! % The simulated board's shared object, as a candidate library.
%! rmpath (octave_dir);
%! addpath (tools);
%! unwind_protect
%!   source = fullfile (octave_dir, "libKivControl.so");
%!   base = kivcheck (source);
%!   assert (base.ok);
%!   folder = fullfile (scratch, "elf");
%!   mkdir (folder);
%!   [files, what] = kiv_mutations (source, folder, 150, 11);
%!   check_copies (files, what, @kivcheck, base);
%! unwind_protect_cleanup
%!   rmpath (tools);
%!   addpath (octave_dir);
%! end_unwind_protect

%!test
%! % A 32-bit shared object, which the readers take in its own layout.
%! rmpath (octave_dir);
%! addpath (tools);
%! unwind_protect
%!   folder = fullfile (scratch, "elf32");
%!   mkdir (folder);
%!   source = fullfile (folder, "libKivControl.so");
%!   kiv_fixture_library ("gcc", source, "-m32", "-nostdlib");
%!   base = kivcheck (source);
%!   assert (base.problems, {"libKivControl.so is a 32-bit (x86) shared object; 64-bit Octave needs a 64-bit (x86-64) build of it."});
%!   [files, what] = kiv_mutations (source, folder, 100, 17);
%!   check_copies (files, what, @kivcheck, base);
%! unwind_protect_cleanup
%!   rmpath (tools);
%!   addpath (octave_dir);
%! end_unwind_protect

%!test
%! % A Windows DLL with forwarded exports and an import table (MinGW-w64's
%! % runtime imports from KERNEL32 and msvcrt), as a candidate library.
%! rmpath (octave_dir);
%! addpath (tools);
%! unwind_protect
%!   folder = fullfile (scratch, "pe");
%!   mkdir (folder);
%!   source = fullfile (folder, "KivControl.dll");
%!   def = fullfile (fileparts (which ("kiv_fixture_library")), "..", "kivcheck", "proxy_forwards.def");
%!   kiv_fixture_library ("x86_64-w64-mingw32-gcc", source, "-DKIVTRACE_PROXY", "-DOMIT_nChans", ...
%!                        "-DOMIT_Status", "-DOMIT_Usemouse", def);
%!   kiv_fixture_library ("x86_64-w64-mingw32-gcc", fullfile (folder, "KivControl-real.dll"));
%!   base = kivcheck (source);
%!   assert (base.proxy && isempty (base.missing));
%!   [files, what] = kiv_mutations (source, folder, 150, 23);
%!   check_copies (files, what, @kivcheck, base);
%! unwind_protect_cleanup
%!   rmpath (tools);
%!   addpath (octave_dir);
%! end_unwind_protect

%!test
%! % A gateway: kivgetposition, damaged in place beside kivinit and the
%! % simulated board, read through its import table.
%! old = getenv ("LD_LIBRARY_PATH");
%! setenv ("LD_LIBRARY_PATH", "");
%! folder = fullfile (scratch, "mex");
%! mkdir (folder);
%! copyfile (fullfile (octave_dir, "kivinit.mex"), folder);
%! copyfile (fullfile (octave_dir, "libKivControl.so"), folder);
%! addpath (folder);
%! unwind_protect
%!   base = kivcheck ();
%!   assert (base.ok);
%!   [files, what] = kiv_mutations (fullfile (octave_dir, "kivgetposition.mex"), scratch, 100, 37);
%!   target = fullfile (folder, "kivgetposition.mex");
%!   check_copies (files, what, @(file) check_in_place (file, target), base);
%! unwind_protect_cleanup
%!   rmpath (folder);
%!   setenv ("LD_LIBRARY_PATH", old);
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (scratch, "s");
%! end_unwind_protect

%!test
%! % Crafted files that ask a reader for as much work as a file can: each
%! % gets its verdict, a "damaged" sentence where its tables are, and the
%! % memory a check adds stays far below the file's size (the time they
%! % take is measured by bench/kivcheck.sh). The files are sparse.
%! scratch = tempname ();
%! mkdir (scratch);
%! tools = fullfile (scratch, "tools");
%! mkdir (tools);
%! octave_dir = fileparts (which ("kivinit"));
%! copyfile (fullfile (octave_dir, "kivcheck.m"), tools);
%! copyfile (fullfile (octave_dir, "private"), fullfile (tools, "private"));
%! old_path = path ();
%! unwind_protect
%!   small = fullfile (scratch, "small.so");
%!   kiv_fixture_library ("gcc", small);
%!   dll = fullfile (scratch, "KivControl.dll");
%!   kiv_fixture_library ("x86_64-w64-mingw32-gcc", dll, "-s");
%!   % Columns: kind, source, file, the sentence the first problem starts
%!   % with ("": none, the library has every name).
%!   cases = {"huge-elf", small, "huge.so", "huge.so is damaged: its string table claims 400 MB, more than any library has; only its first 16 MB were read.";
%!            "unterminated", small, "unterminated.so", "unterminated.so is damaged: 200000 of its symbol names lie outside its string table or have no end in it.";
%!            "unmapped-strtab", small, "unmapped.so", "unmapped.so is damaged: its dynamic segment places its string table outside every load segment.";
%!            "pe-exports", dll, "exports.dll", "exports.dll exports none of KivControl's operations and variables: none of the MEX files would load against it. They need the operations Kiv_Init (kivinit),";
%!            "pe-imports", dll, "imports.dll", ""};
%!   rmpath (octave_dir);
%!   addpath (tools);
%!   for c = 1:rows (cases)
%!     [kind, source, name, sentence] = cases{c, :};
%!     file = fullfile (scratch, name);
%!     kiv_crafted_file (kind, source, file);
%!     before = kiv_memory ("now");
%!     kiv_memory ("reset");
%!     r = kivcheck (file);
%!     added = kiv_memory ("peak") - before;
%!     delete (file);
%!     if (isempty (sentence))
%!       assert (r.ok, strjoin (r.problems, " | "));
%!     else
%!       assert (numel (r.problems) >= 1 && strncmp (r.problems{1}, sentence, numel (sentence)), strjoin (r.problems, " | "));
%!     end
%!     assert (added < 200, sprintf ("%s: kivcheck took %.0f MB more", name, added));
%!   end
%!   % A MEX file in place whose name imported from KivControl.dll lies
%!   % outside every section: damaged, and no name is read from elsewhere.
%!   folder = fullfile (scratch, "mex");
%!   mkdir (folder);
%!   source = fullfile (scratch, "kivinit.c");
%!   fid = fopen (source, "w");
%!   fputs (fid, "extern int Kiv_Init(void);\nint mexFunction(void) { return Kiv_Init(); }\n");
%!   fclose (fid);
%!   copyfile (dll, folder);
%!   [status, text] = system (sprintf ("x86_64-w64-mingw32-gcc -shared -s -o '%s/built.mexw64' '%s' '%s'", scratch, source, dll));
%!   assert (status == 0, text);
%!   kiv_crafted_file ("pe-unmapped", fullfile (scratch, "built.mexw64"), fullfile (folder, "kivinit.mexw64"));
%!   copyfile (fullfile (octave_dir, "kivinit.m"), folder);
%!   addpath (folder);
%!   r = kivcheck ();
%!   damaged = "kivinit.mexw64 is damaged: 1 of the names it imports from KivControl.dll lie outside its sections.";
%!   assert (any (strcmp (r.problems, damaged)), strjoin (r.problems, " | "));
%!   assert (isempty (r.gateways(1).imports) && ! r.gateways(1).loads);
%! unwind_protect_cleanup
%!   path (old_path);
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (scratch, "s");
%! end_unwind_protect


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

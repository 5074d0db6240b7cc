% kivsetup, run as a lab runs it from the folder a release unpacked into:
% the folder goes on the path, its examples at the end, with one line
% naming the library the MEX files will use; a library that would not load
% is refused; the lab's library is put in place, remembered, and put back
% in a new release. What is saved is read back by fresh octave-cli
% sessions whose home folder (Octave's prefdir) is a temporary one, so the
% user's own ~/.octaverc and preferences are never written.
1;

%!function out = session (home, folder, code)
%!  % Runs code in a fresh octave-cli that reads HOME/.octaverc, from a
%!  % folder of its own; fails the test when the session fails.
%!  script = [tempname() ".m"];
%!  fid = fopen (script, "w");
%!  fprintf (fid, "%s\n", code);
%!  fclose (fid);
%!  command = sprintf ("cd '%s' && HOME='%s' octave-cli --no-gui --no-history --quiet --no-site-file '%s' 2>&1", ...
%!                     folder, home, script);
%!  [status, out] = system (command);
%!  % With kivtrace in place, its line on standard error as it opens the
%!  % log is no part of what the session printed.
%!  out = regexprep (out, '(^|\n)kivtrace: logging calls to [^\n]*\n', '$1');
%!  delete (script);
%!  assert (status, 0, sprintf ("the session failed:\n%s\n%s", code, out));
%!endfunction

%!function text = quoted (folder)
%!  % folder as a single-quoted string of Octave code.
%!  text = ["'" strrep(folder, "'", "''") "'"];
%!endfunction

%!function text = read_or_empty (file)
%!  text = "";
%!  if (exist (file, "file"))
%!    text = fileread (file);
%!  end
%!endfunction

%!function line = simulator_line (bundle, proxied)
%!  % What kivsetup prints last in bundle, with the simulated board in
%!  % place, alone or behind the kivtrace proxy (the folder the trace tests
%!  % lay out).
%!  if (proxied)
%!    line = sprintf (["The MEX files will use the kivtrace proxy %s, in front of the simulated board shipped " ...
%!                     "with the toolbox at %s."], fullfile (bundle, "libKivControl.so"), ...
%!                    fullfile (bundle, "libKivControl-real.so"));
%!  else
%!    line = sprintf (["The MEX files will use the simulated board shipped with the toolbox, %s, not a lab's " ...
%!                     "KivControl: for a rig, kivsetup('library', FILE) puts the lab's library in place."], ...
%!                    fullfile (bundle, "libKivControl.so"));
%!  end
%!endfunction

%!function line = lab_line (bundle, proxied)
%!  % The same with the lab's library in place.
%!  if (proxied)
%!    line = sprintf ("The MEX files will use the kivtrace proxy %s, in front of the lab's library at %s.", ...
%!                    fullfile (bundle, "libKivControl.so"), fullfile (bundle, "libKivControl-real.so"));
%!  else
%!    line = sprintf ("The MEX files will use the lab's library at %s.", fullfile (bundle, "libKivControl.so"));
%!  end
%!endfunction

%!function file = target_of (bundle, proxied)
%!  % Where the lab's library goes: behind the proxy, when that is in place.
%!  if (proxied)
%!    file = fullfile (bundle, "libKivControl-real.so");
%!  else
%!    file = fullfile (bundle, "libKivControl.so");
%!  end
%!endfunction

%!shared folder, proxied
%! folder = fileparts (which ("kivsetup"));
%! proxied = kivcheck ().proxy;

%!test
%! % On the path ahead of the folders that were on it, once, with
%! % kivcheck's report after it; off again, also when run from the
%! % folder itself (where Octave's rmpath would remove '.').
%! saved = path ();
%! here = pwd ();
%! unwind_protect
%!   examples = fullfile (folder, "examples");
%!   printed = evalc ("kivsetup ()");
%!   assert (printed, sprintf (["%s is on the path, ahead of the folders that were on it.\n" ...
%!                              "%s is on the path, after every other folder.\n%s\n"], ...
%!                             folder, examples, simulator_line (folder, proxied)));
%!   entries = strsplit (path (), pathsep);
%!   entries(strcmp (entries, ".")) = [];
%!   assert ({entries{1}, entries{end}}, {folder, examples});
%!   assert (sum (strcmp (entries, folder)), 1);
%!   assert (sum (strcmp (entries, examples)), 1);
%!   assert (evalc ("kivsetup ('remove')"), sprintf ("%s is off the path.\n%s is off the path.\n", folder, examples));
%!   assert (! any (strcmp (strsplit (path (), pathsep), folder)));
%!   assert (! any (strcmp (strsplit (path (), pathsep), examples)));
%!   assert (isempty (which ("kivinit")));
%!   cd (folder);
%!   assert (evalc ("kivsetup ('remove')"), sprintf ("%s was not on the path.\n", folder));
%!   evalc ("kivsetup ()");
%!   assert (any (strcmp (strsplit (path (), pathsep), folder)));
%!   evalc ("kivsetup ('remove')");
%!   assert (! any (strcmp (strsplit (path (), pathsep), folder)));
%! unwind_protect_cleanup
%!   cd (here);
%!   path (saved);
%! end_unwind_protect

%!test
%! % Another folder on the path with a kivinit, an older release say, is named.
%! saved = path ();
%! older = tempname ();
%! mkdir (older);
%! unwind_protect
%!   fclose (fopen (fullfile (older, "kivinit.m"), "w"));
%!   addpath (older, "-end");
%!   printed = evalc ("kivsetup ()");
%!   assert (! isempty (strfind (printed, sprintf ("Note: %s also holds a kivinit, after this folder on the path; rmpath('%s') takes it off.", older, older))), printed);
%! unwind_protect_cleanup
%!   path (saved);
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (older, "s");
%! end_unwind_protect

%!test
%! % Wrong words: each refused with its identifier before the path changes;
%! % the help names each identifier.
%! cases = {{1}, "notWord"; {["sa"; "ve"]}, "notWord"; {{"save"}}, "notWord";
%!          {"bogus"}, "unknownWord"; {"SAVE"}, "unknownWord"; {"remove", "Save"}, "unknownWord";
%!          {"save", "remove", "now"}, "unknownWord"};
%! text = get_help_text ("kivsetup");
%! saved = path ();
%! for k = 1:rows (cases)
%!   [args, reason] = cases{k, :};
%!   err = kiv_error (@() kivsetup (args{:}));
%!   assert (err.identifier, ["kiv:kivsetup:" reason]);
%!   assert (path (), saved);
%!   assert (! isempty (strfind (text, err.identifier)), err.identifier);
%! end
%! assert (! isempty (strfind (text, "kiv:kivsetup:notSaved")));
%! err = kiv_error (@() kivsetup ("bogus"));
%! assert (err.message, "Unknown word 'bogus'; the words are save, remove, library and trace.");

%!test
%! % Saved and removed as a lab does it, from a folder whose name has a
%! % space and a quote, each step in a fresh session.
%! user_rc = fullfile (getenv ("HOME"), ".octaverc");
%! user_rc_before = read_or_empty (user_rc);
%! scratch = tempname ();
%! home = fullfile (scratch, "home");
%! elsewhere = fullfile (scratch, "elsewhere");
%! bundle = fullfile (scratch, "lab's toolboxes", "kivcontrol");
%! mkdir (home);
%! mkdir (elsewhere);
%! mkdir (fileparts (bundle));
%! unwind_protect
%!   copyfile (folder, bundle);
%!   rc = fullfile (home, ".octaverc");
%!
%!   out = session (home, elsewhere, sprintf ("cd (%s); kivsetup ('save');", quoted (bundle)));
%!   assert (! isempty (strfind (out, sprintf ("%s is on the path", bundle))), out);
%!   assert (! isempty (strfind (out, "The path is saved: the folder is on it in every new session.")), out);
%!   assert (strsplit (strtrim (out), "\n"){end}, simulator_line (bundle, proxied));
%!   assert (! isempty (strfind (fileread (rc), quoted (bundle))), fileread (rc));
%!
%!   out = session (home, elsewhere, ...
%!                  sprintf ("assert (fileparts (which ('kivinit')), %s); assert (kivcheck ().ok); disp ('found');", ...
%!                           quoted (bundle)));
%!   assert (strtrim (out), "found");
%!
%!   out = session (home, elsewhere, "kivsetup ('remove', 'save');");
%!   assert (out, sprintf ("%s is off the path.\n%s is off the path.\nThe path is saved without the folder.\n", ...
%!                         bundle, fullfile (bundle, "examples")));
%!   assert (isempty (strfind (fileread (rc), quoted (bundle))), fileread (rc));
%!   out = session (home, elsewhere, "assert (isempty (which ('kivinit'))); disp ('gone');");
%!   assert (strtrim (out), "gone");
%!
%!   % A path that cannot be saved: the error says so, and the folder is
%!   % still on the path for the session.
%!   out = session (fullfile (home, "missing"), elsewhere, ...
%!                  sprintf (["cd (%s); try; kivsetup ('save'); catch err; disp (err.identifier); disp (err.message); end;" ...
%!                            " assert (any (strcmp (strsplit (path (), pathsep), %s)));"], quoted (bundle), quoted (bundle)));
%!   assert (! isempty (strfind (out, "kiv:kivsetup:notSaved")), out);
%!   assert (! isempty (strfind (out, sprintf ("%s is on the path for this session only", bundle))), out);
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (scratch, "s");
%! end_unwind_protect
%! assert (read_or_empty (user_rc), user_rc_before);

%!function copy = bundle_copy (folder, into)
%!  % A copy of the built folder as a release unpacks it, at into.
%!  if (! isfolder (fileparts (into)))
%!    mkdir (fileparts (into));
%!  end
%!  copyfile (folder, into);
%!  copy = into;
%!endfunction

%!function bytes = file_bytes (file)
%!  fid = fopen (file, "r");
%!  bytes = fread (fid, Inf, "*uint8");
%!  fclose (fid);
%!endfunction

%!function truncate (file, fraction)
%!  % file cut to fraction of its size, as a copy stopped half-way leaves it.
%!  bytes = file_bytes (file);
%!  fid = fopen (file, "w");
%!  fwrite (fid, bytes(1:round (end * fraction)));
%!  fclose (fid);
%!endfunction

%!test
%! % A library that would not serve the MEX files, in place or given as
%! % FILE, is refused with its reason and the file named: in place, the
%! % path is left as it was; as FILE, the library in place is left, and
%! % nothing is remembered; as the remembered library, it is not put back.
%! % Columns: reason, how the bad library is made
%! % (at file), what the message names.
%! scratch = tempname ();
%! home = fullfile (scratch, "home");
%! mkdir (home);
%! bundle = bundle_copy (folder, fullfile (scratch, "kivcontrol"));
%! library = fullfile (bundle, "libKivControl.so");
%! simulator = file_bytes (library);
%! help_text = get_help_text ("kivsetup");
%! % The third column: what the messages of a candidate and of the
%! % remembered library also say, "" for nothing more.
%! cases = {"damaged",      @(file) truncate (file, 0.5), "";
%!          "damaged",      @(file) truncate (file, 0.02), "";
%!          "wrongMachine", @(file) kiv_fixture_library ("gcc", file, "-m32", "-nostdlib"), "";
%!          "notLibrary",   @(file) fclose (fopen (file, "w")), "";
%!          "notLibrary",   @(file) kiv_fixture_library ("x86_64-w64-mingw32-gcc", file), "a Windows library";
%!          "missingNames", @(file) kiv_fixture_library ("gcc", file, "-DOMIT_Pulse"), ""};
%! saved = path ();
%! old_home = getenv ("HOME");
%! setenv ("HOME", home);
%! unwind_protect
%!   for c = 1:rows (cases)
%!     [reason, make, named] = cases{c, :};
%!     identifier = ["kiv:kivsetup:" reason];
%!     assert (! isempty (strfind (help_text, identifier)), identifier);
%!     % In place of the simulated board.
%!     copyfile (library, [library ".sim"]);
%!     make (library);
%!     [~, changed, err] = run_kivsetup (bundle);
%!     assert (! isempty (err) && ! changed, "refused, and the path left as it was");
%!     assert (strcmp (err.identifier, identifier), err.message);
%!     assert (strncmp (err.message, [library ": "], numel (library) + 2), err.message);
%!     assert (! isempty (strfind (err.message, "The path is left as it was.")), err.message);
%!     movefile ([library ".sim"], library);
%!     % As a candidate.
%!     candidate = fullfile (scratch, "libKivControl.so");
%!     copyfile (library, candidate);
%!     make (candidate);
%!     [~, changed, err] = run_kivsetup (bundle, "library", candidate);
%!     assert (! isempty (err) && ! changed, "refused, and the path left as it was");
%!     assert (strcmp (err.identifier, identifier), err.message);
%!     assert (strncmp (err.message, [candidate ": "], numel (candidate) + 2), err.message);
%!     assert (! isempty (strfind (err.message, sprintf ("The library in %s is left as it was.", bundle))), err.message);
%!     assert (isempty (named) || ! isempty (strfind (err.message, named)), err.message);
%!     assert (file_bytes (library), simulator);
%!     assert (! exist (fullfile (home, ".kivcontrol", "libKivControl.so"), "file"));
%!     delete (candidate);
%!     % As the remembered library, spoilt since: not put back.
%!     remembered = fullfile (home, ".kivcontrol", "libKivControl.so");
%!     if (! isfolder (fileparts (remembered)))
%!       mkdir (fileparts (remembered));
%!     end
%!     copyfile (library, remembered);
%!     make (remembered);
%!     [~, changed, err] = run_kivsetup (bundle);
%!     assert (! isempty (err) && ! changed, "refused, and the path left as it was");
%!     assert (strcmp (err.identifier, identifier), err.message);
%!     assert (strncmp (err.message, [remembered ": "], numel (remembered) + 2), err.message);
%!     assert (! isempty (strfind (err.message, sprintf ("the library in %s and the path are left as they were.", ...
%!                                                       bundle))), err.message);
%!     assert (isempty (named) || ! isempty (strfind (err.message, named)), err.message);
%!     assert (file_bytes (library), simulator);
%!     delete (remembered);
%!   end
%!   % No library at all where the loader looks.
%!   movefile (library, [library ".sim"]);
%!   [~, changed, err] = run_kivsetup (bundle);
%!   assert (! isempty (err) && ! changed, "refused, and the path left as it was");
%!   assert (err.identifier, "kiv:kivsetup:notFound");
%!   movefile ([library ".sim"], library);
%!   % The simulated board and the proxy are no lab's library.
%!   proxy = fullfile (folder, "trace", "libKivControl.so");
%!   if (proxied)
%!     proxy = fullfile (folder, "libKivControl.so");
%!   end
%!   cases = {"simulated", fullfile(folder, "sim", "libKivControl.so"); "proxy", proxy};
%!   for c = 1:rows (cases)
%!     [~, changed, err] = run_kivsetup (bundle, "library", cases{c, 2});
%!     assert (! isempty (err) && ! changed, "refused, and the path left as it was");
%!     assert (err.identifier, ["kiv:kivsetup:" cases{c, 1}]);
%!     assert (strncmp (err.message, cases{c, 2}, numel (cases{c, 2})), err.message);
%!     assert (file_bytes (library), simulator);
%!   end
%!   % The wrong calls of 'library'.
%!   cases = {{}, "noFile"; {1}, "notFileName"; {"a", "b"}, "tooManyInputs";
%!            {fullfile(scratch, "none.so")}, "noSuchFile"; {scratch}, "isFolder"};
%!   for c = 1:rows (cases)
%!     [~, changed, err] = run_kivsetup (bundle, "library", cases{c, 1}{:});
%!     assert (! isempty (err) && ! changed, "refused, and the path left as it was");
%!     assert (err.identifier, ["kiv:kivsetup:" cases{c, 2}]);
%!     assert (! isempty (strfind (help_text, err.identifier)), err.identifier);
%!   end
%!   assert (path (), saved);
%!   % The bundle of another host: Octave does not load MATLAB's MEX files.
%!   matlab_copy = bundle_copy (fullfile (fileparts (folder), "matlab"), fullfile (scratch, "matlab"));
%!   [~, changed, err] = run_kivsetup (matlab_copy);
%!   assert (! isempty (err) && ! changed, "refused, and the path left as it was");
%!   assert (err.identifier, "kiv:kivsetup:otherHost");
%!   assert (path (), saved);
%!   % The built folder itself was never touched.
%!   assert (file_bytes (fullfile (folder, "libKivControl.so")), simulator);
%! unwind_protect_cleanup
%!   setenv ("HOME", old_home);
%!   path (saved);
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (scratch, "s");
%! end_unwind_protect

%!test
%! % The lab's library put in place in one release, remembered, and put
%! % back by kivsetup in a new release unpacked elsewhere, each step in a
%! % fresh session; 'simulated' goes back to the simulator and keeps it
%! % aside, 'remembered' brings it back.
%! user_store = fullfile (getenv ("HOME"), ".kivcontrol");
%! user_store_before = exist (user_store, "dir");
%! scratch = tempname ();
%! home = fullfile (scratch, "home");
%! elsewhere = fullfile (scratch, "elsewhere");
%! mkdir (home);
%! mkdir (elsewhere);
%! unwind_protect
%!   old = bundle_copy (folder, fullfile (scratch, "toolboxes", "kivcontrol-old"));
%!   new = bundle_copy (folder, fullfile (scratch, "other place", "kivcontrol-new"));
%!   lab = fullfile (scratch, "rig", "libKivControl.so");
%!   mkdir (fileparts (lab));
%!   kiv_fixture_library ("gcc", lab);
%!   out = session (home, elsewhere, sprintf ("cd (%s); kivsetup ('library', %s);", quoted (old), quoted (lab)));
%!   remembered = fullfile (home, ".kivcontrol", "libKivControl.so");
%!   assert (out, sprintf ("%s is in place as %s, and remembered in %s: kivsetup puts it back in a new release.\n%s\n", ...
%!                         lab, target_of (old, proxied), remembered, lab_line (old, proxied)));
%!   assert (file_bytes (target_of (old, proxied)), file_bytes (lab));
%!   assert (file_bytes (remembered), file_bytes (lab));
%!   % The lab's own copy may go: the remembered one serves.
%!   delete (lab);
%!   out = session (home, elsewhere, sprintf ("cd (%s); kivsetup (); r = kivcheck (); disp (r.simulated);", quoted (new)));
%!   in_place = target_of (new, proxied);
%!   assert (out, sprintf (["The lab's library, remembered in %s, is back in place of the simulated board: %s.\n" ...
%!                          "%s is on the path, ahead of the folders that were on it.\n" ...
%!                          "%s is on the path, after every other folder.\n%s\n0\n"], ...
%!                         remembered, in_place, new, fullfile (new, "examples"), lab_line (new, proxied)));
%!   % Once back, kivsetup says nothing more of it.
%!   out = session (home, elsewhere, sprintf ("cd (%s); kivsetup ();", quoted (new)));
%!   assert (isempty (strfind (out, "back in place")), out);
%!   % A library the lab put there by hand is neither: left, with a note.
%!   kiv_fixture_library ("gcc", in_place, "-O2", "-Wl,--build-id=sha1");
%!   by_hand = file_bytes (in_place);
%!   assert (! isequal (by_hand, file_bytes (remembered)));
%!   out = session (home, elsewhere, sprintf ("cd (%s); kivsetup ();", quoted (new)));
%!   lines = strsplit (strtrim (out), "\n");
%!   assert (lines{1}, sprintf ("Note: %s is not the lab's library remembered in %s, nor the simulated board; it is left in place.", ...
%!                              in_place, remembered));
%!   assert (lines{end}, lab_line (new, proxied));
%!   assert (file_bytes (in_place), by_hand);
%!   % Back to the simulator, which a later release keeps; the lab's
%!   % library is kept aside, not lost, and not put back by kivsetup.
%!   lab_bytes = file_bytes (remembered);
%!   unused = [remembered ".unused"];
%!   out = session (home, elsewhere, sprintf ("cd (%s); kivsetup ('library', 'simulated');", quoted (new)));
%!   assert (out, sprintf (["The lab's library remembered in %s is kept as %s, and kivsetup no longer puts it back; " ...
%!                          "kivsetup('library', 'remembered') does.\n%s\n"], remembered, unused, ...
%!                         simulator_line (new, proxied)));
%!   assert (file_bytes (in_place), file_bytes (fullfile (folder, "sim", "libKivControl.so")));
%!   assert (! exist (remembered, "file"));
%!   assert (file_bytes (unused), lab_bytes);
%!   newer = bundle_copy (folder, fullfile (scratch, "newer", "kivcontrol"));
%!   out = session (home, elsewhere, sprintf ("cd (%s); kivsetup ();", quoted (newer)));
%!   assert (isempty (strfind (out, "back in place")), out);
%!   assert (strsplit (strtrim (out), "\n"){end}, simulator_line (newer, proxied));
%!   % 'simulated' again keeps the copy kept aside as it is.
%!   out = session (home, elsewhere, sprintf ("cd (%s); kivsetup ('library', 'simulated');", quoted (newer)));
%!   assert (out, sprintf ("%s\n", simulator_line (newer, proxied)));
%!   assert (file_bytes (unused), lab_bytes);
%!   % 'remembered' brings it back, remembered again under its own name,
%!   % and a later release gets it back from there.
%!   out = session (home, elsewhere, sprintf ("cd (%s); kivsetup ('library', 'remembered');", quoted (newer)));
%!   assert (out, sprintf ("The lab's library remembered in %s is in place as %s: kivsetup puts it back in a new release.\n%s\n", ...
%!                         remembered, target_of (newer, proxied), lab_line (newer, proxied)));
%!   assert (file_bytes (target_of (newer, proxied)), lab_bytes);
%!   assert (file_bytes (remembered), lab_bytes);
%!   assert (! exist (unused, "file"));
%!   out = session (home, elsewhere, sprintf ("cd (%s); kivsetup ();", quoted (bundle_copy (folder, fullfile (scratch, "newest", "kivcontrol")))));
%!   assert (! isempty (strfind (out, "back in place")), out);
%!   % The copy kept aside, named as FILE, comes back the same way.
%!   session (home, elsewhere, sprintf ("cd (%s); kivsetup ('library', 'simulated');", quoted (newer)));
%!   out = session (home, elsewhere, sprintf ("cd (%s); kivsetup ('library', %s);", quoted (newer), quoted (unused)));
%!   assert (strsplit (strtrim (out), "\n"){1}, sprintf ( ...
%!           "The lab's library remembered in %s is in place as %s: kivsetup puts it back in a new release.", ...
%!           remembered, target_of (newer, proxied)));
%!   assert ([exist(remembered, "file") exist(unused, "file")], [2 0]);
%!   % A library put in place after 'simulated' is the one 'remembered'
%!   % names; the older one kept aside stays there.
%!   session (home, elsewhere, sprintf ("cd (%s); kivsetup ('library', 'simulated');", quoted (newer)));
%!   other = fullfile (scratch, "rig", "other", "libKivControl.so");
%!   mkdir (fileparts (other));
%!   kiv_fixture_library ("gcc", other, "-O2");
%!   session (home, elsewhere, sprintf ("cd (%s); kivsetup ('library', %s);", quoted (newer), quoted (other)));
%!   session (home, elsewhere, sprintf ("cd (%s); kivsetup ('library', 'remembered');", quoted (newer)));
%!   assert (file_bytes (target_of (newer, proxied)), file_bytes (other));
%!   assert (file_bytes (unused), lab_bytes);
%!   % With nothing remembered, 'remembered' is refused and nothing changes.
%!   delete (remembered);
%!   delete (unused);
%!   [~, changed, err] = run_kivsetup (newer, "library", "remembered");
%!   assert (! changed && ! isempty (err));
%!   assert (err.identifier, "kiv:kivsetup:noneRemembered");
%!   assert (file_bytes (target_of (newer, proxied)), file_bytes (other));
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (scratch, "s");
%! end_unwind_protect
%! assert (exist (user_store, "dir"), user_store_before);

%!test
%! % A lab's folder with its own fixation_trial.m, on the path before or
%! % after kivsetup: the lab's wins, the other examples are still there.
%! saved = path ();
%! lab = tempname ();
%! mkdir (lab);
%! unwind_protect
%!   fid = fopen (fullfile (lab, "fixation_trial.m"), "w");
%!   fputs (fid, "function trial = fixation_trial (varargin)\n  trial = 'the lab''s';\nend\n");
%!   fclose (fid);
%!   addpath (lab);
%!   evalc ("kivsetup ()");
%!   assert (which ("fixation_trial"), fullfile (lab, "fixation_trial.m"));
%!   assert (fixation_trial (), "the lab's");
%!   assert (which ("demo_trial"), fullfile (folder, "examples", "demo_trial.m"));
%!   path (saved);
%!   evalc ("kivsetup ()");
%!   addpath (lab);
%!   assert (fixation_trial (), "the lab's");
%! unwind_protect_cleanup
%!   path (saved);
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (lab, "s");
%! end_unwind_protect

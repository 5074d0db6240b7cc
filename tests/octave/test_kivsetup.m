% kivsetup, run as a lab runs it from the folder a release unpacked into:
% the folder goes on the path with kivcheck's report printed, comes off
% again, and the path is saved. What is saved is read back by fresh
% octave-cli sessions whose home folder is a temporary one, so the user's
% own ~/.octaverc is never written.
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

%!shared folder
%! folder = fileparts (which ("kivsetup"));

%!test
%! % On the path ahead of the folders that were on it, once, with
%! % kivcheck's report after it; off again, also when run from the
%! % folder itself (where Octave's rmpath would remove '.').
%! saved = path ();
%! here = pwd ();
%! unwind_protect
%!   printed = evalc ("kivsetup ()");
%!   assert (printed, [sprintf("%s is on the path, ahead of the folders that were on it.\n", folder), ...
%!                     evalc("kivcheck ()")]);
%!   entries = strsplit (path (), pathsep);
%!   entries(strcmp (entries, ".")) = [];
%!   assert (entries{1}, folder);
%!   assert (sum (strcmp (entries, folder)), 1);
%!   assert (evalc ("kivsetup ('remove')"), sprintf ("%s is off the path.\n", folder));
%!   assert (! any (strcmp (strsplit (path (), pathsep), folder)));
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
%! assert (err.message, "Unknown word 'bogus'; the words are save and remove.");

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
%!   verdict = strsplit (strtrim (evalc ("kivcheck ()")), "\n"){end};
%!
%!   out = session (home, elsewhere, sprintf ("cd (%s); kivsetup ('save');", quoted (bundle)));
%!   assert (! isempty (strfind (out, sprintf ("%s is on the path", bundle))), out);
%!   assert (! isempty (strfind (out, "The path is saved: the folder is on it in every new session.")), out);
%!   assert (strsplit (strtrim (out), "\n"){end}, verdict);
%!   assert (! isempty (strfind (fileread (rc), quoted (bundle))), fileread (rc));
%!
%!   out = session (home, elsewhere, ...
%!                  sprintf ("assert (fileparts (which ('kivinit')), %s); assert (kivcheck ().ok); disp ('found');", ...
%!                           quoted (bundle)));
%!   assert (strtrim (out), "found");
%!
%!   out = session (home, elsewhere, "kivsetup ('remove', 'save');");
%!   assert (out, sprintf ("%s is off the path.\nThe path is saved without the folder.\n", bundle));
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

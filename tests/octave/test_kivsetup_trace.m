% kivsetup('trace', 'on') and kivsetup('trace', 'off'), run from a copy of
% the flavour folder as a lab runs them from the folder a release unpacked
% into: the proxy goes in front of the board and comes away again, both
% checked by kivcheck; nothing changes while the library is loaded, where
% the library in place is not the proxy, or where the folder cannot be
% written. A folder laid out as the Windows bundle is (KivControl.dll and
% trace/KivControl.dll) is handled by the same rules. The folders are named
% in Polish, Japanese and Greek, as a lab's folders may be.
1;

%!function bytes = file_bytes (file)
%!  fid = fopen (file, "r");
%!  assert (fid >= 0, sprintf ("cannot read %s", file));
%!  bytes = fread (fid, Inf, "*uint8");
%!  fclose (fid);
%!endfunction

%!function write_text (file, text)
%!  fid = fopen (file, "w");
%!  fputs (fid, text);
%!  fclose (fid);
%!endfunction

%!function copy = flavour_copy (name)
%!  % A copy of the flavour folder, its proxy in trace/ and kivcheck's
%!  % helpers included, in a folder of that name (letters of any script)
%!  % inside a temporary one.
%!  copy = fullfile (tempname (), name);
%!  mkdir (copy);
%!  [ok, why] = copyfile (fullfile (fileparts (which ("kivsetup")), "*"), copy);
%!  assert (ok, why);
%!endfunction

%!function copy = windows_copy (name)
%!  % kivsetup, kivcheck and their helpers beside a KivControl.dll and
%!  % trace/KivControl.dll that are text, standing for the DLLs.
%!  folder = fileparts (which ("kivsetup"));
%!  copy = fullfile (tempname (), name);
%!  mkdir (fullfile (copy, "trace"));
%!  copyfile (fullfile (folder, "kivsetup.m"), copy);
%!  copyfile (fullfile (folder, "kivcheck.m"), copy);
%!  copyfile (fullfile (folder, "private"), fullfile (copy, "private"));
%!  write_text (fullfile (copy, "KivControl.dll"), "the board");
%!  write_text (fullfile (copy, "trace", "KivControl.dll"), "the proxy");
%!endfunction

%!function out = session (folder, code, prefix)
%!  % Runs code in a fresh octave-cli from folder, with folder first on the
%!  % path, as a lab's session in the folder a release unpacked into; an
%!  % error is printed as "error: <identifier>" and its message. prefix
%!  % runs the session as another user.
%!  if (nargin < 3)
%!    prefix = "";
%!  end
%!  script = [tempname() ".m"];
%!  fid = fopen (script, "w");
%!  fprintf (fid, "cd ('%s'); addpath ('%s');\ntry\n%s\ncatch err\nprintf ('error: %%s\\n%%s\\n', err.identifier, err.message);\nend\n", ...
%!           folder, folder, code);
%!  fclose (fid);
%!  system (sprintf ("chmod a+r '%s'", script));
%!  [status, out] = system (sprintf ("cd / && HOME=/tmp %soctave-cli --no-gui --norc --no-history --quiet '%s' 2>&1", ...
%!                                   prefix, script));
%!  delete (script);
%!  assert (status, 0, sprintf ("the session failed:\n%s\n%s", code, out));
%!endfunction

%!function id = error_of (folder, code, varargin)
%!  out = session (folder, code, varargin{:});
%!  id = regexp (out, "^error: (kiv:\\S+)$", "tokens", "once", "lineanchors");
%!  id = [id{:}];
%!endfunction

%!function remove (folder)
%!  % The copy and the temporary folder that holds it.
%!  confirm_recursive_rmdir (false, "local");
%!  system (sprintf ("chmod -R u+w '%s'", fileparts (folder)));
%!  [~] = rmdir (fileparts (folder), "s");
%!endfunction

%!test
%! % On, on again, off, off again, in the copy of the flavour folder;
%! % kivcheck names the proxy while it is in place, and the board after.
%! copy = flavour_copy ("Łukasz Świątek");
%! unwind_protect
%!   board = file_bytes (fullfile (copy, "libKivControl.so"));
%!   proxy = file_bytes (fullfile (copy, "trace", "libKivControl.so"));
%!   printed = session (copy, "kivsetup ('trace', 'on')");
%!   assert (! isempty (strfind (printed, sprintf ("kivtrace's proxy is in place: %s/libKivControl.so is the proxy", copy))), printed);
%!   assert (file_bytes (fullfile (copy, "libKivControl.so")), proxy);
%!   assert (file_bytes (fullfile (copy, "libKivControl-real.so")), board);
%!   out = session (copy, "r = kivcheck (); printf ('proxy %d real %s\\n', r.proxy, r.real);");
%!   assert (! isempty (strfind (out, sprintf ("proxy 1 real %s/libKivControl-real.so", copy))), out);
%!   printed = session (copy, "kivsetup ('trace', 'on')");
%!   assert (! isempty (strfind (printed, "kivtrace's proxy is in place already")), printed);
%!   assert (file_bytes (fullfile (copy, "libKivControl-real.so")), board);
%!   printed = session (copy, "kivsetup ('trace', 'off')");
%!   assert (! isempty (strfind (printed, sprintf ("kivtrace's proxy is taken away: %s/libKivControl.so is the library itself again.", copy))), printed);
%!   assert (file_bytes (fullfile (copy, "libKivControl.so")), board);
%!   assert (! exist (fullfile (copy, "libKivControl-real.so"), "file"));
%!   out = session (copy, "r = kivcheck (); printf ('proxy %d real %s\\n', r.proxy, r.real);");
%!   assert (! isempty (strfind (out, "proxy 0 real \n")), out);
%!   printed = session (copy, "kivsetup ('trace', 'off')");
%!   assert (! isempty (strfind (printed, "kivtrace's proxy is not in place")), printed);
%!   assert (file_bytes (fullfile (copy, "libKivControl.so")), board);
%! unwind_protect_cleanup
%!   remove (copy);
%! end_unwind_protect

%!test
%! % While the library is loaded in the session, neither way changes a
%! % file: a gateway of the folder has been called through the proxy.
%! copy = flavour_copy ("実験室 データ");
%! log = [tempname() ".log"];
%! previous = getenv ("KIVTRACE_LOG");
%! setenv ("KIVTRACE_LOG", log);
%! unwind_protect
%!   session (copy, "kivsetup ('trace', 'on')");
%!   board = file_bytes (fullfile (copy, "libKivControl-real.so"));
%!   assert (error_of (copy, "kivinit (0, 4); kivsetup ('trace', 'off')"), "kiv:kivsetup:loaded");
%!   assert (file_bytes (fullfile (copy, "libKivControl-real.so")), board);
%!   assert (file_bytes (fullfile (copy, "libKivControl.so")), file_bytes (fullfile (copy, "trace", "libKivControl.so")));
%! unwind_protect_cleanup
%!   setenv ("KIVTRACE_LOG", previous);
%!   remove (copy);
%!   [~] = unlink (log);
%!   [~] = unlink ([log ".blocks"]);
%! end_unwind_protect

%!test
%! % The Windows bundle's names: KivControl.dll becomes KivControl-real.dll
%! % and the proxy comes in; off, the other way. A library in place that is
%! % not the proxy (the lab copied its own over it) is left alone.
%! copy = windows_copy ("Σωκράτης");
%! unwind_protect
%!   session (copy, "kivsetup ('trace', 'on')");
%!   assert (fileread (fullfile (copy, "KivControl.dll")), "the proxy");
%!   assert (fileread (fullfile (copy, "KivControl-real.dll")), "the board");
%!   session (copy, "kivsetup ('trace', 'off')");
%!   assert (fileread (fullfile (copy, "KivControl.dll")), "the board");
%!   assert (! exist (fullfile (copy, "KivControl-real.dll"), "file"));
%!   session (copy, "kivsetup ('trace', 'on')");
%!   write_text (fullfile (copy, "KivControl.dll"), "the lab's own");
%!   assert (error_of (copy, "kivsetup ('trace', 'off')"), "kiv:kivsetup:notProxy");
%!   assert (fileread (fullfile (copy, "KivControl.dll")), "the lab's own");
%!   assert (fileread (fullfile (copy, "KivControl-real.dll")), "the board");
%! unwind_protect_cleanup
%!   remove (copy);
%! end_unwind_protect

%!test
%! % Wrong words, no proxy to put in place, no library to put it in front of.
%! copy = windows_copy ("kiv");
%! unwind_protect
%!   cases = {"kivsetup ('trace')",               "kiv:kivsetup:notWord";
%!            "kivsetup ('trace', 'on', 'off')",  "kiv:kivsetup:notWord";
%!            "kivsetup ('trace', 'maybe')",      "kiv:kivsetup:unknownWord";
%!            "kivsetup ('trace', 5)",            "kiv:kivsetup:unknownWord"};
%!   for k = 1:rows (cases)
%!     assert (error_of (copy, cases{k, 1}), cases{k, 2}, cases{k, 1});
%!   end
%!   delete (fullfile (copy, "KivControl.dll"));
%!   assert (error_of (copy, "kivsetup ('trace', 'on')"), "kiv:kivsetup:noLibrary");
%!   delete (fullfile (copy, "trace", "KivControl.dll"));
%!   assert (error_of (copy, "kivsetup ('trace', 'on')"), "kiv:kivsetup:noProxy");
%! unwind_protect_cleanup
%!   remove (copy);
%! end_unwind_protect

%!test
%! % A folder that cannot be written (as the user nobody, where the test
%! % runs as root, who may write anywhere): refused, nothing changed.
%! copy = windows_copy ("Łukasz Świątek");
%! unwind_protect
%!   if (getuid () == 0)
%!     [~, setpriv] = system ("command -v setpriv");
%!     assert (! isempty (strtrim (setpriv)), "setpriv (util-linux) is needed to run as another user");
%!     prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
%!     system (sprintf ("chmod -R a+rX '%s'", fileparts (copy)));
%!   else
%!     prefix = "";
%!   end
%!   system (sprintf ("chmod a-w '%s'", copy));
%!   out = session (copy, "kivsetup ('trace', 'on')", prefix);
%!   assert (! isempty (strfind (out, "error: kiv:kivsetup:notWritable")), out);
%!   assert (! isempty (strfind (out, "a folder of your own")), out);
%!   assert (fileread (fullfile (copy, "KivControl.dll")), "the board");
%!   assert (! exist (fullfile (copy, "KivControl-real.dll"), "file"));
%! unwind_protect_cleanup
%!   remove (copy);
%! end_unwind_protect

%!test
%! % kivcheck in a folder where kivtrace stands in front of the simulated
%! % board, laid out as a lab does: it recognises the proxy, checks the real
%! % library behind it, and every gateway will load.
%! folder = fileparts (which ("kivinit"));
%! r = kivcheck ();
%! assert (r.ok, strjoin (r.problems, " | "));
%! assert (r.proxy, true);
%! assert (r.library, fullfile (folder, "libKivControl.so"));
%! assert (r.real, fullfile (folder, "libKivControl-real.so"));
%! assert (isempty (r.missing) && isempty (r.problems));
%! printed = evalc ("kivcheck");
%! assert (! isempty (strfind (printed, "kivtrace")), printed);
%! assert (! isempty (strfind (printed, "libKivControl-real.so")), printed);
%! % What stands behind the proxy is the simulated board, and the verdict says so.
%! assert (r.simulated, true);
%! assert (strsplit (strtrim (printed), "\n"){end}, ["All 19 MEX files here will load, through the kivtrace proxy, " ...
%!         "against the simulated board shipped with the toolbox, not a lab's KivControl: for a rig, put the lab's " ...
%!         "library in place of libKivControl-real.so."]);

%!test
%! % The same folder without the real library: the proxy cannot load, and
%! % kivcheck says that no gateway will.
%! folder = fileparts (which ("kivinit"));
%! scratch = tempname ();
%! mkdir (scratch);
%! unwind_protect
%!   copyfile (fullfile (folder, "*.mex"), scratch);
%!   copyfile (fullfile (folder, "libKivControl.so"), scratch);
%!   r = kivcheck (fullfile (scratch, "libKivControl.so"));
%!   assert (r.ok, false);
%!   assert (r.proxy, true);
%!   assert (any (! cellfun (@isempty, strfind (r.problems, "libKivControl-real.so"))), strjoin (r.problems, " | "));
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (scratch, "s");
%! end_unwind_protect

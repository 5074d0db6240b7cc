% The demo trial runs to its end on the simulated board and draws its figure.
1;

%!test
%! png = [tempname() ".png"];
%! unwind_protect
%!   log = evalc ("demo_trial (png)");
%!   assert (! isempty (strfind (log, "fixation acquired")));
%!   assert (! isempty (strfind (log, "saccade landed in the target")));
%!   assert (! isempty (strfind (log, "trial completed; board closed (result 0)")));
%!   info = dir (png);
%!   assert (numel (info), 1);
%!   assert (info.bytes > 1000);
%!   fid = fopen (png, "rb");
%!   magic = fread (fid, 8, "uint8=>uint8")';
%!   fclose (fid);
%!   assert (magic, uint8 ([137 80 78 71 13 10 26 10]));
%! unwind_protect_cleanup
%!   if exist (png, "file")
%!     delete (png);
%!   end
%! end_unwind_protect

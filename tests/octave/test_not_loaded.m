% Each gateway's help file run where no MEX file of this host stands
% beside it: the MATLAB bundle for Linux (the built folder), one laid out
% as the Windows bundle is, and a folder whose MEX files are gone. Every
% one of the nineteen raises kiv:<name>:notLoaded, whatever its inputs,
% naming the MEX file it stands for, the bundles and kivcheck; where the
% MEX file is there, it is called instead.
1;

%!shared names, octave_dir, matlab_dir
%! names = {"kivinit", "kivclose", "kivreset", "kivrun", "QMStat", ...
%!          "kivgettrace", "kivgetlevel", ...
%!          "kivgetposition", "kivgetcursorpos", "kivusemouse", "kivoffset", "kivzero", ...
%!          "kivsetwindow", "kivsetnoise", "kivgetnoise", ...
%!          "kivword", "kivbit", "kivpulse", "kivanalogout"};
%! octave_dir = fileparts (which ("kivinit"));
%! matlab_dir = fullfile (fileparts (octave_dir), "matlab");

%!function folder = help_only_folder (octave_dir, names, ext)
%!  % A folder with the help files, Contents.m and private/ of the built
%!  % folder, and for each gateway an (empty) MEX file of extension ext, or
%!  % none when ext is "".
%!  folder = tempname ();
%!  mkdir (folder);
%!  copyfile (fullfile (octave_dir, "Contents.m"), folder);
%!  copyfile (fullfile (octave_dir, "private"), fullfile (folder, "private"));
%!  for k = 1:numel (names)
%!    copyfile (fullfile (octave_dir, [names{k} ".m"]), folder);
%!    if (! isempty (ext))
%!      fclose (fopen (fullfile (folder, [names{k} "." ext]), "w"));
%!    end
%!  end
%!endfunction

%!test
%! windows = help_only_folder (octave_dir, names, "mexw64");
%! bare = help_only_folder (octave_dir, names, "");
%! release = kiv_release_of (octave_dir);
%! bundles = sprintf (["The bundles: %s-linux-x86_64-octave.tar.gz or the Octave package %s.tar.gz for Octave, " ...
%!                     "%s-linux-x86_64-matlab.tar.gz for 64-bit MATLAB on Linux, %s-win64.zip for 64-bit MATLAB " ...
%!                     "on Windows. kivcheck tells what it finds here."], release, release, release, release);
%! % Columns: folder, what the message says after "<name>.m in <folder> ".
%! cases = {matlab_dir, "stands for the MEX file %s.mexa64, for 64-bit MATLAB on Linux, which Octave does not load: this folder is the bundle for another host; Octave needs %s.mex.";
%!          windows, "stands for the MEX file %s.mexw64, for 64-bit MATLAB on Windows, which Octave does not load: this folder is the bundle for another host; Octave needs %s.mex.";
%!          bare, "stands for the MEX file %s.mex, which is not there."};
%! unwind_protect
%!   for c = 1:rows (cases)
%!     [folder, why] = cases{c, :};
%!     for k = 1:numel (names)
%!       name = names{k};
%!       expected = sprintf ("%s is not loaded: %s.m in %s %s %s", name, name, folder, strrep (why, "%s", name), bundles);
%!       % No inputs, and the inputs of a valid call of most gateways: the
%!       % body runs either way, as a function, not a script.
%!       for args = {{}, {0, 4}}
%!         err = kiv_error (@() kiv_call_in (folder, name, args{1}{:}));
%!         assert (err.identifier, ["kiv:" name ":notLoaded"]);
%!         assert (err.message, expected);
%!       end
%!     end
%!   end
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (windows, "s");
%!   rmdir (bare, "s");
%! end_unwind_protect

%!test
%! % Where the MEX file of this host is there, Octave calls it ahead of the
%! % help file in the same folder, also with the help file's folder first
%! % on the path: the built Octave folder, and a MATLAB one after it.
%! old = path ();
%! unwind_protect
%!   addpath (matlab_dir, "-end");
%!   for k = 1:numel (names)
%!     assert (exist (names{k}), 3, names{k});
%!     assert (which (names{k}), fullfile (octave_dir, [names{k} ".mex"]));
%!   end
%!   kivsim ("reset");
%!   kivinit (0, 4);
%!   assert (size (kivgettrace ()), [1024 4]);
%!   kivclose ();
%! unwind_protect_cleanup
%!   path (old);
%!   kivsim ("reset");
%! end_unwind_protect

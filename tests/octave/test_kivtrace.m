% kivtrace's commands, through the built files in Octave: logs written here
% read back with their values exact, a killed process's tail and a cut
% line skipped with a warning of what was lost, what is no log refused,
% the summary's figures on a log of known intervals, and a plot saved.
1;

%!function folder = fixture_folder ()
%!  folder = tempname ();
%!  mkdir (folder);
%!endfunction

%!function file = write_log (folder, name, text, tail)
%!  file = fullfile (folder, name);
%!  f = fopen (file, "wb");
%!  fwrite (f, text, "char");
%!  if nargin > 3
%!    fwrite (f, tail, "uint8");
%!  end
%!  fclose (f);
%!endfunction

%!function text = header ()
%!  text = ["# kivtrace log, format 2\n" ...
%!          "# opened 2026-12-18 12:45:43 (local time)\n" ...
%!          "# real library /tmp/kivlab/libKivControl-real.so\n" ...
%!          "# process 4242\n" ...
%!          "# clock 1000000000 ns\n" ...
%!          "# at open | nChans 0 | Status [0 0 0 0 0 0 0] | Usemouse 0\n"];
%!endfunction

%!function text = loop_log (n, late)
%!  % get_Eye every 1 ms for n calls, but 6 ms before call `late`, each call
%!  % taking (k mod 10 + 1) / 10 us; a DO_Word after every 100th.
%!  text = header ();
%!  t = 0;
%!  for k = 1:n
%!    if k == late
%!      t += 6000;
%!    else
%!      t += 1000;
%!    end
%!    text = [text sprintf("%10d  get_Eye(area) -> 0  [%.3f us]  = [%.17g -%.17g]\n", t, (mod (k, 10) + 1) / 10, k / 3, k)];
%!    if mod (k, 100) == 0
%!      text = [text sprintf("%10d  DO_Word(%d) -> 0  [2.000 us]\n", t + 10, k)];
%!    end
%!  end
%!endfunction

%!test
%! % Values come back exact: 17-digit doubles, -0, NaN, subnormals, floats.
%! folder = fixture_folder ();
%! text = [header() ...
%!   "       100  Kiv_Init(0, 4) -> 0  [18.835 us]  | nChans 4\n" ...
%!   "       200  get_Eye(area) -> 0  [0.5 us]  = [0.30000000000000004 -0]\n" ...
%!   "       300  get_Level(area) -> 0  [1 us]  = [4.9406564584124654e-324 1e+308]\n" ...
%!   "       400  Anaout(0.100000001) -> 0  [0.1 us]\n" ...
%!   "       500  get_Noise() -> NULL  [0.1 us]\n" ...
%!   "       600  get_Noise() -> [NaN 2]  [0.1 us]\n" ...
%!   "       700  Set_Window(1, [0 0 2 2 0.100000001], 1, 1, 1) -> 0  [3 us]\n" ...
%!   "       800  ShiftOffset(0.5, NaN) -> exception  [9 us]\n"];
%! LOG = kivtrace ("read", write_log (folder, "values.log", text));
%! assert (LOG.format, 2);
%! assert (LOG.header.process, 4242);
%! assert (numel (LOG.names), 18);
%! assert (LOG.calls.operation', [1 14 6 18 9 9 7 10]);
%! assert (LOG.calls.time(1), 100e-6);
%! assert (islogical (LOG.calls.threw) && isequal (LOG.calls.threw', [0 0 0 0 0 0 0 1]));
%! assert (LOG.get_Eye.values(1) == 0.1 + 0.2);
%! assert (LOG.get_Eye.values(2) == 0 && 1 / LOG.get_Eye.values(2) < 0);
%! assert (LOG.get_Level.values{1}, [4.9406564584124654e-324; 1e308]);
%! assert (LOG.Anaout.arguments, double (single (0.1)));
%! assert (LOG.get_Noise.none', [true false]);
%! assert (isnan (LOG.get_Noise.values(1, :)) && isnan (LOG.get_Noise.values(2, 1)) && LOG.get_Noise.values(2, 2) == 2);
%! assert (size (LOG.Set_Window.arguments), [1 5]);
%! assert (LOG.Set_Window.arguments{2}, double (single ([0 0 2 2 0.1])));
%! assert (isnan (LOG.calls.result(8)) && all (isnan (LOG.ShiftOffset.values)));
%! assert (isnan (LOG.ShiftOffset.arguments(2)));
%! assert (LOG.variables.call', [0 0 0 1]);
%! assert (LOG.variables.name', {"nChans", "Status", "Usemouse", "nChans"});
%! assert (LOG.variables.value{4}, 4);
%! assert (LOG.lost, 0);
%! confirm_recursive_rmdir (false, "local");
%! rmdir (folder, "s");

%!test
%! % A cut last line and a zero tail: skipped, each with a warning of how much.
%! folder = fixture_folder ();
%! whole = [header() "       100  DO_Word(1) -> 0  [0.1 us]\n"];
%! cut = "       200  DO_Word(2) -> 0  [0.1";
%! cases = {whole, zeros(1, 0), 0, 0, "";
%!          [whole cut], zeros(1, 0), 0, numel(cut), "kiv:kivtrace:lostBytes";
%!          whole, zeros(1, 8192), 8192, 0, "kiv:kivtrace:zeroTail";
%!          [whole cut], zeros(1, 8192), 8192, numel(cut), "kiv:kivtrace:zeroTail"};
%! for c = 1:rows (cases)
%!   [text, tail, zero_bytes, lost, last_warning] = cases{c, :};
%!   file = write_log (folder, "ending.log", text, tail);
%!   lastwarn ("");
%!   evalc ("LOG = kivtrace ('read', file);");  % the warnings, quietly
%!   [message, identifier] = lastwarn ();
%!   assert (numel (LOG.calls.time), 1);
%!   assert (LOG.lost, lost);
%!   assert (identifier, last_warning);
%!   if zero_bytes > 0
%!     assert (! isempty (strfind (message, sprintf ("%d zero bytes", zero_bytes))), message);
%!   elseif lost > 0
%!     assert (! isempty (strfind (message, sprintf ("%d bytes", lost))), message);
%!   end
%! end
%! confirm_recursive_rmdir (false, "local");
%! rmdir (folder, "s");

%!test
%! % What is no log of this format is refused, each with its reason.
%! folder = fixture_folder ();
%! cases = {"empty.log", "", "kiv:kivtrace:empty";
%!          "text.log", "not a log\n", "kiv:kivtrace:notALog";
%!          "one.log", "# kivtrace: each call that reached KivControl, in order\n", "kiv:kivtrace:format";
%!          "three.log", "# kivtrace log, format 3\n", "kiv:kivtrace:format";
%!          "damaged.log", [header() "       1  DO_Word(1) -> 0  [1 us]\n  bad\n       2  DO_Word(1) -> 0  [1 us]\n"], ...
%!          "kiv:kivtrace:damaged"};
%! for c = 1:rows (cases)
%!   file = write_log (folder, cases{c, 1}, cases{c, 2});
%!   err = kiv_error (@() kivtrace ("read", file));
%!   assert (err.identifier, cases{c, 3});
%!   assert (! isempty (strfind (err.message, cases{c, 1})), err.message);
%! end
%! err = kiv_error (@() kivtrace ("read", fullfile (folder, "absent.log")));
%! assert (err.identifier, "kiv:kivtrace:cannotOpen");
%! confirm_recursive_rmdir (false, "local");
%! rmdir (folder, "s");

%!test
%! % Wrong calls, each refused with its reason.
%! cases = {@() kivtrace (""), "kiv:kivtrace:unknownCommand";
%!          @() kivtrace ("reed"), "kiv:kivtrace:unknownCommand";
%!          @() kivtrace ("status", 1), "kiv:kivtrace:tooManyInputs";
%!          @() kivtrace (7), "kiv:kivtrace:unknownCommand";
%!          @() kivtrace ("read", 7), "kiv:kivtrace:notFileName";
%!          @() kivtrace ("read", "a.log", "b.log"), "kiv:kivtrace:unknownOption";
%!          @() kivtrace ("read", "a.log", "part", 1), "kiv:kivtrace:tooManyInputs";
%!          @() kivtrace ("summary"), "kiv:kivtrace:notLog";
%!          @() kivtrace ("summary", struct ("a", 1)), "kiv:kivtrace:notLog";
%!          @() kivtrace ("summary", 7), "kiv:kivtrace:notLog";
%!          @() kivtrace ("plot", struct ("a", 1), "x.png", 3), "kiv:kivtrace:tooManyInputs"};
%! for c = 1:rows (cases)
%!   err = kiv_error (cases{c, 1});
%!   assert (err.identifier, cases{c, 2});
%! end
%! err = kiv_error (@() kivtrace ("reed"));
%! assert (! isempty (strfind (err.message, "read, summary, plot")), err.message);

%!test
%! % kivtrace('read') reads the newest kivtrace-*.log of tempdir.
%! folder = fixture_folder ();
%! old_tmpdir = getenv ("TMPDIR");
%! unwind_protect
%!   setenv ("TMPDIR", folder);
%!   err = kiv_error (@() kivtrace ("read"));
%!   assert (err.identifier, "kiv:kivtrace:noLog");
%!   write_log (folder, "kivtrace-20261218-120000-1.log", [header() "         1  DO_Word(1) -> 0  [1 us]\n"]);
%!   pause (1.1);  % a later modification time
%!   newest = write_log (folder, "kivtrace-20261218-110000-2.log", [header() "         1  DO_Word(2) -> 0  [1 us]\n"]);
%!   LOG = kivtrace ("read");
%!   assert (LOG.DO_Word.arguments, 2);
%!   assert (strcmp (LOG.header.file, newest) || strcmp (LOG.header.file, fullfile (tempdir, "kivtrace-20261218-110000-2.log")));
%!   % Logs modified in the same second (file times count whole seconds):
%!   % a process's later part of that second, numbered -1, -2, ..., is newer.
%!   parts = {"kivtrace-20261218-130000-7.log", "kivtrace-20261218-130000-7-2.log", "kivtrace-20261218-130000-7-1.log"};
%!   for k = 1:3
%!     paths{k} = write_log (folder, parts{k}, [header() sprintf("         1  DO_Word(%d) -> 0  [1 us]\n", 10 + k)]);
%!   end
%!   assert (system (sprintf ('touch -d @%d "%s" "%s" "%s"', floor (time ()) + 10, paths{:})), 0);
%!   printed = evalc ("LOG = kivtrace ('read');");
%!   assert (LOG.DO_Word.arguments, 12);
%!   assert (printed, sprintf ("kivtrace: read %s\n", LOG.header.file));
%!   assert (strcmp (LOG.header.files, {LOG.header.file}));
%! unwind_protect_cleanup
%!   setenv ("TMPDIR", old_tmpdir);
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (folder, "s");
%! end_unwind_protect

%!test
%! % In a temporary folder shared by several users, kivtrace('read') reads
%! % this user's newest log and passes over the newer ones of others (as
%! % root, a log given to another user; else one this user cannot read).
%! folder = fixture_folder ();
%! old_tmpdir = getenv ("TMPDIR");
%! unwind_protect
%!   setenv ("TMPDIR", folder);
%!   own = write_log (folder, "kivtrace-20261218-120000-1.log", [header() "         1  DO_Word(1) -> 0  [1 us]\n"]);
%!   others = write_log (folder, "kivtrace-20261218-120500-2.log", [header() "         1  DO_Word(2) -> 0  [1 us]\n"]);
%!   assert (system (sprintf ('touch -d @%d "%s"', floor (time ()) + 10, others)), 0);
%!   if getuid () == 0
%!     assert (system (sprintf ('chown 65534 "%s"', others)), 0);
%!   else
%!     assert (system (sprintf ('chmod 000 "%s"', others)), 0);
%!   end
%!   printed = evalc ("LOG = kivtrace ('read');");
%!   assert (LOG.DO_Word.arguments, 1);
%!   assert (! isempty (strfind (printed, own)), printed);
%!   % Only others' logs: none of this user's to read.
%!   delete (own);
%!   err = kiv_error (@() kivtrace ("read"));
%!   assert (err.identifier, "kiv:kivtrace:noLog");
%!   assert (strncmp (err.message, "kivtrace: ", 10), err.message);
%! unwind_protect_cleanup
%!   setenv ("TMPDIR", old_tmpdir);
%!   system (sprintf ('chmod -R u+rw "%s"', folder));
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (folder, "s");
%! end_unwind_protect

%!function text = part_header (process, clock, previous)
%!  text = sprintf (["# kivtrace log, format 2\n# opened 2026-12-18 12:45:43 (local time)\n" ...
%!                   "# real library /tmp/kivlab/libKivControl-real.so\n# process %d\n# clock %d ns\n"], ...
%!                  process, clock);
%!  if ! isempty (previous)
%!    text = [text sprintf("# previous part %s\n", previous)];
%!  end
%!  text = [text "# at open | nChans 0 | Status [0 0 0 0 0 0 0] | Usemouse 0\n"];
%!endfunction

%!test
%! % A session in three files, each naming the one before it: read whole
%! % from its last file, in order, times from the first file's opening by
%! % each header's clock, rows counted in the joined calls, each file's
%! % opening values at the last call before it; 'part' reads one file.
%! folder = fixture_folder ();
%! first = write_log (folder, "first.log", [part_header(7, 1e9, "") ...
%!   "       100  Kiv_Init(0, 4) -> 0  [1 us]  | nChans 4\n" ...
%!   "       200  get_Eye(area) -> 0  [1 us]  = [1 1]\n# closed after 2 calls\n"]);
%! % The previous part named by a folder the files are no longer in.
%! second = write_log (folder, "second.log", [part_header(7, 3e9, "/gone/first.log") ...
%!   "        50  get_Eye(area) -> 0  [1 us]  = [2 2]\n# closed after 1 calls\n"]);
%! third = write_log (folder, "third.log", [part_header(7, 4.5e9, second) ...
%!   "        10  Kiv_Init(0, 6) -> 0  [1 us]  | nChans 6\n" ...
%!   "        20  get_Eye(area) -> 0  [1 us]  = [3 3]\n" ...
%!   "        30  DO_Word(9) -> 0  [1 us]\n"]);
%! printed = evalc ("LOG = kivtrace ('read', third);");
%! assert (printed, sprintf ("kivtrace: read %s\nkivtrace: then %s\nkivtrace: then %s\n", first, second, third));
%! assert (LOG.header.files, {first, second, third});
%! assert ([LOG.header.parts, isempty(LOG.header.previous)], [3 1]);
%! assert (LOG.header.file, third);
%! assert (LOG.calls.operation', [1 14 14 1 14 15]);
%! assert (LOG.calls.time', [100e-6 200e-6 2.00005 3.50001 3.50002 3.50003], 1e-12);
%! assert (LOG.get_Eye.call', [2 3 5]);
%! assert (LOG.get_Eye.values, [1 1; 2 2; 3 3]);
%! assert (LOG.Kiv_Init.call', [1 4]);
%! assert (LOG.DO_Word.call, 6);
%! assert (fieldnames (LOG)', {"format", "header", "names", "calls", "Kiv_Init", "get_Eye", "DO_Word", "variables", "lost"});
%! nchans = strcmp (LOG.variables.name, "nChans");
%! assert (LOG.variables.call(nchans)', [0 1 2 3 4]);
%! assert ([LOG.variables.value{nchans}], [0 4 0 0 6]);
%! % The file alone, and a middle file with the one before it.
%! P = kivtrace ("read", third, "part");
%! assert ([numel(P.calls.time), P.header.parts], [3 1]);
%! assert (P.header.previous, second);
%! evalc ("M = kivtrace ('read', second);");
%! assert (M.get_Eye.values, [1 1; 2 2]);
%! % A part named but missing, or of another process: a warning, and the
%! % session from the part that follows it.
%! delete (first);
%! lastwarn ("");
%! evalc ("L = kivtrace ('read', third);");
%! [message, identifier] = lastwarn ();
%! assert (identifier, "kiv:kivtrace:missingPart");
%! assert (! isempty (strfind (message, "/gone/first.log")), message);
%! assert (numel (L.calls.time), 4);
%! assert (L.header.previous, "/gone/first.log");
%! write_log (folder, "first.log", [part_header(8, 1e9, "") "       100  Kiv_Init(0, 4) -> 0  [1 us]\n"]);
%! lastwarn ("");
%! evalc ("L = kivtrace ('read', third);");
%! [message, identifier] = lastwarn ();
%! assert (identifier, "kiv:kivtrace:missingPart");
%! assert (! isempty (strfind (message, "process 8")), message);
%! assert (numel (L.calls.time), 4);
%! % A file that names itself is read once.
%! loop = write_log (folder, "loop.log", [part_header(7, 1e9, fullfile (folder, "loop.log")) "  1  DO_Word(1) -> 0  [1 us]\n"]);
%! warning ("off", "kiv:kivtrace:missingPart", "local");
%! evalc ("L = kivtrace ('read', loop);");
%! assert (numel (L.calls.time), 1);
%! confirm_recursive_rmdir (false, "local");
%! rmdir (folder, "s");

%!test
%! % The summary's figures on a log of known intervals and durations.
%! folder = fixture_folder ();
%! file = write_log (folder, "loop.log", loop_log (1000, 400));
%! LOG = kivtrace ("read", file);
%! printed = evalc ("S = kivtrace ('summary', LOG);");
%! eye = S.get_Eye;
%! assert (eye.count, 1000);
%! assert (eye.duration_median, 0.55e-6, 1e-15);
%! assert (eye.duration_p99, 1.0e-6, 1e-15);
%! assert (eye.duration_longest, 1.0e-6, 1e-15);
%! assert (eye.interval_median, 1e-3, 1e-12);
%! assert (eye.interval_p99, 1e-3, 1e-12);
%! assert (eye.interval_longest, 6e-3, 1e-12);
%! assert (eye.interval_longest_at, 0.399, 1e-12);   % the gap began at call 399, 399 ms in
%! assert (eye.rate, 999 / (1.005 - 0.001), 1e-9);
%! assert (S.DO_Word.count, 10);
%! assert (S.DO_Word.interval_median, 0.1, 1e-12);
%! assert (S.DO_Word.interval_longest, 0.105, 1e-12);
%! assert (S.DO_Word.duration_median, 2e-6, 1e-15);
%! assert (fieldnames (S)', {"get_Eye", "DO_Word"});
%! assert (! isempty (regexp (printed, 'get_Eye\s+1000\s+0\.550\s+1\.000\s+1\.000\s+995\.02\s+1\.000\s+1\.000\s+6\.000\s+0\.399')), printed);
%! % Calls the real library made itself (calls.inner) are not the script's.
%! LOG.calls.inner = false (size (LOG.calls.time));
%! LOG.calls.inner(LOG.get_Eye.call(1:500)) = true;
%! evalc ("S = kivtrace ('summary', LOG);");
%! assert ([S.get_Eye.count S.DO_Word.count], [500 10]);
%! % A file name serves as LOG too; a few calls have no interval figures.
%! printed = evalc ("S = kivtrace ('summary', write_log (folder, 'short.log', loop_log (5, 0)));");
%! assert (S.get_Eye.count, 5);
%! assert (isnan (S.get_Eye.rate) && isnan (S.get_Eye.interval_longest_at));
%! confirm_recursive_rmdir (false, "local");
%! rmdir (folder, "s");

%!test
%! % plot saves a PNG file.
%! folder = fixture_folder ();
%! LOG = kivtrace ("read", write_log (folder, "loop.log", loop_log (300, 100)));
%! png = fullfile (folder, "loop.png");
%! kivtrace ("plot", LOG, png);
%! f = fopen (png, "rb");
%! magic = fread (f, 8, "uint8")';
%! fclose (f);
%! assert (magic, [137 80 78 71 13 10 26 10]);
%! % One row of panels for each operation called 10 times or more (here
%! % get_Eye alone), in a figure 1200 pixels wide.
%! f = fopen (png, "rb");
%! head = fread (f, 24, "uint8")';
%! fclose (f);
%! size_of = @(bytes) sum (bytes .* 256 .^ (3:-1:0));
%! assert ([size_of(head(17:20)), size_of(head(21:24))], [1200 280]);
%! % Quick, it prints nothing; slowed down (under valgrind, say), it
%! % prints only its progress lines.
%! started = tic ();
%! printed = evalc ("kivtrace ('plot', LOG, png);");
%! if toc (started) < 1.5
%!   assert (printed, "");
%! else
%!   lines = strsplit (strtrim (printed), "\n");
%!   assert (all (strncmp (lines, "kivtrace: plotting: ", 20)), printed);
%! end
%! % The name must end in .png, in any case; nothing is written otherwise.
%! for name = {"loop.jpg", "loop", "loop.png.txt"}
%!   err = kiv_error (@() kivtrace ("plot", LOG, fullfile (folder, name{1})));
%!   assert (err.identifier, "kiv:kivtrace:notPng");
%!   assert (strncmp (err.message, "kivtrace: ", 10), err.message);
%!   assert (! exist (fullfile (folder, name{1}), "file"));
%! end
%! kivtrace ("plot", LOG, fullfile (folder, "LOOP.PNG"));
%! assert (exist (fullfile (folder, "LOOP.PNG"), "file") == 2);
%! % A log with no loop, and one with no calls, still make a figure.
%! kivtrace ("plot", kivtrace ("read", write_log (folder, "few.log", loop_log (5, 0))), png);
%! kivtrace ("plot", kivtrace ("read", write_log (folder, "none.log", header ())), png);
%! % A PNG file name that is no text, or in a folder that is not there.
%! err = kiv_error (@() kivtrace ("plot", LOG, 42));
%! assert (err.identifier, "kiv:kivtrace:notFileName");
%! assert (! isempty (strfind (err.message, "PNG file")), err.message);
%! err = kiv_error (@() kivtrace ("plot", LOG, fullfile (folder, "no-such-folder", "loop.png")));
%! assert (err.identifier, "kiv:kivtrace:cannotWrite");
%! assert (! isempty (strfind (err.message, "no-such-folder")), err.message);
%! confirm_recursive_rmdir (false, "local");
%! rmdir (folder, "s");

%!test
%! % The figures written on the plot: each operation's whole-session
%! % median, 99th and 99.9th percentiles and longest, of its durations and
%! % of its intervals, on a log of known ones; each line drawn per stretch
%! % of the session, not per call, and the 6 ms gap seen as a longest.
%! folder = fixture_folder ();
%! LOG = kivtrace ("read", write_log (folder, "loop.log", loop_log (1000, 400)));
%! toolkit = graphics_toolkit ();
%! visible = get (0, "defaultfigurevisible");
%! unwind_protect
%!   if isempty (getenv ("DISPLAY"))
%!     warning ("off", "Octave:gnuplot-graphics", "local");
%!     graphics_toolkit ("gnuplot");
%!   end
%!   set (0, "defaultfigurevisible", "off");
%!   kivtrace ("plot", LOG);
%!   titles = get (cell2mat (get (findall (gcf (), "type", "axes"), "title")), "string");
%!   for expected = {"get_Eye:  median 0.5,  99%: 1,  99.9%: 1,  longest 1";
%!                   "get_Eye:  median 1,  99%: 1,  99.9%: 6,  longest 6";  % 999 intervals: the 999th
%!                   "DO_Word:  median 2,  99%: 2,  99.9%: 2,  longest 2";
%!                   "DO_Word:  median 100,  99%: 105,  99.9%: 105,  longest 105"}'
%!     assert (any (strcmp (titles, expected{1})), "%s not in: %s", expected{1}, strjoin (titles', " | "));
%!   end
%!   lines = findall (gcf (), "type", "line");
%!   points = cellfun (@numel, get (lines, "ydata"));
%!   assert (max (points) == 300 && numel (lines) == 12);  % 1000 calls, 300 stretches
%!   assert (any (cellfun (@(y) any (abs (y - 6) < 1e-9), get (lines, "ydata"))));
%!   close (gcf ());
%! unwind_protect_cleanup
%!   set (0, "defaultfigurevisible", visible);
%!   graphics_toolkit (toolkit);
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (folder, "s");
%! end_unwind_protect

%!test
%! % help names each command, and where the proxy is.
%! text = help ("kivtrace");
%! for phrase = {"kivtrace('read', FILE)", "kivtrace('summary', LOG)", "kivtrace('plot', LOG, PNG_FILE)", "trace/", ...
%!               "kiv:kivtrace:zeroTail", "notALog", "kiv:kivtrace:lostBytes", "kiv:kivsim:diverged", "notPng", ...
%!               "kivtrace('read', FILE, 'part')", "missingPart"}
%!   assert (! isempty (strfind (text, phrase{1})), phrase{1});
%! end

%!test
%! % Through the proxy: a script with clear all in the middle, logging to
%! % the default place, is read back whole, every call in order, from the
%! % files the proxy wrote for it. Last of this file: clear all clears its
%! % functions too, so the code is inline.
%! named = getenv ("KIVTRACE_LOG");
%! if isempty (named)
%!   return;  % the simulated board alone logs nothing
%! end
%! temporary = getenv ("TMPDIR");
%! folder = tempname ();
%! mkdir (folder);
%! unwind_protect
%!   evalin ("base", "clear all");  % the proxy of the tests before unloads
%!   setenv ("KIVTRACE_LOG", "");
%!   setenv ("TMPDIR", folder);
%!   evalin ("base", "kivword (1); kivrun (5); clear all; kivword (2); kivword (3); clear all");
%!   logs = dir (fullfile (folder, "kivtrace-*.log"));
%!   printed = evalc ("LOG = kivtrace ('read');");
%!   assert (numel (LOG.header.files), numel (logs));
%!   assert (numel (strfind (printed, "kivtrace: ")), numel (logs));
%!   assert (LOG.DO_Word.arguments', [1 2 3]);
%!   assert (LOG.calls.operation', [15 4 15 15]);
%!   assert (issorted (LOG.calls.time));
%!   % Replayed on the simulated board (in a process of its own, beside the
%!   % build's ordinary folder), the same script meets no difference.
%!   plain = fullfile (fileparts (fileparts (fileparts (which ("kivinit")))), "octave");
%!   saved = fullfile (folder, "session.mat");
%!   save ("-binary", saved, "LOG");
%!   script = sprintf (["addpath ('%s'); load ('%s'); kivsim ('replay', LOG, 'stop'); " ...
%!                      "kivword (1); kivrun (5); kivword (2); kivword (3); R = kivsim ('replayed'); " ...
%!                      "exit (R.diverged || R.remaining != 0 || R.calls != 4)"], plain, saved);
%!   [status, output] = system (sprintf ('octave-cli --no-gui --norc --no-history --quiet --eval "%s"', script));
%!   assert (status, 0, output);
%! unwind_protect_cleanup
%!   setenv ("KIVTRACE_LOG", named);
%!   setenv ("TMPDIR", temporary);
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (folder, "s");
%! end_unwind_protect

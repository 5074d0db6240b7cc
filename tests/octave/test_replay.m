% kivsim('replay'), loaded by Octave beside the gateways: the simulated
% board answering from a recording (LOG structs built by kiv_replay_log),
% bit for bit; the variables following the recording; each call compared
% with the recording and the first difference reported at its place;
% the end of a recording; what ends a replay; every bad LOG refused with
% the replay on left as it was.
1;

%!function bits = kiv_bits (x)
%!  % The bits of each double, every NaN as one pattern (the log keeps no payload).
%!  x(isnan (x)) = NaN;
%!  bits = typecast (x(:), "uint64");
%!endfunction

%!function session = kiv_values_session ()
%!  % Values a 9-digit rendering would change: NaN, -0, subnormals, 0.1, pi, 1/3.
%!  tiny = 4.9406564584124654e-324;
%!  block = reshape ([NaN, -0, tiny, 0.1, pi, 1/3, realmax, -realmin, (1:6136) / 7], 1024, 6);
%!  session = {"Kiv_Init", [0 6], 0, [], {"nChans", 6};
%!             "get_Eye", [], 0, [NaN -0], {};
%!             "get_Eye", [], 0, [tiny 1 + eps], {};
%!             "get_Rawtrace", [], 0, block, {};
%!             "get_Level", [], 0, [-0; tiny; 1/3; NaN], {};
%!             "get_Noise", [], NaN, [pi -tiny], {};
%!             "ShiftOffset", [0.25 -0.25], NaN, double(single([0.1 -0 1.4e-45 -Inf])), {};
%!             "SetZero", [], NaN, double(single([NaN 3.4e38 -1e-40 7])), {};
%!             "Use_Mouse", 0, 0, [0.1 0.2], {};
%!             "get_Cursor_Pos", [], 0, [-tiny, 2/3], {};
%!             "DO_Word", 65535, -7, [], {};
%!             "Anaout", 2.5, 2147483647, [], {};
%!             "Kiv_Clear", [], -2147483648, [], {"nChans", 0}};
%!endfunction

%!test
%! % Each gateway hands back what the recording holds, bit for bit.
%! session = kiv_values_session ();
%! kivsim ("reset");
%! kivsim ("gaze", 5, 5);
%! kivsim ("replay", kiv_replay_log (session));
%! kivinit (0, 6);
%! got = {kivgetposition(), kivgetposition(), kivgettrace(), kivgetlevel(), kivgetnoise(), ...
%!        kivoffset(0.25, -0.25), kivzero(), kivusemouse(0), kivgetcursorpos(), kivword(65535), ...
%!        kivanalogout(2.5), kivclose()};
%! expected = session(2:end, 4);
%! for k = 1:numel (got)
%!   if isempty (expected{k})
%!     expected{k} = session{k + 1, 3};
%!   end
%!   assert (size (got{k}), size (reshape (expected{k}, size (got{k}))));
%!   assert (isequal (kiv_bits (got{k}), kiv_bits (expected{k})), "call %d differs", k + 1);
%! end
%! R = kivsim ("replayed");
%! assert ([R.calls R.remaining R.diverged R.ended], [13 0 0 0]);
%! assert (isempty (R.first));
%! % The board's own work is still done: the journal and the outputs.
%! assert (kivsim ("journal"){end}, "Kiv_Clear()");
%! assert (kivsim ("outputs").word, 65535);

%!test
%! % A get_Noise that returned no pair is refused by kivgetnoise as it was
%! % on the rig; a call that threw throws again.
%! kivsim ("reset");
%! kivsim ("replay", kiv_replay_log ({"get_Noise", [], NaN, [], {}; "get_Eye", [], "threw", [NaN NaN], {}}));
%! assert (kiv_error (@() kivgetnoise ()).identifier, "kiv:kivgetnoise:noPair");
%! err = kiv_error (@() kivgetposition ());
%! assert (err.identifier, "kiv:kivgetposition:internal");
%! assert (! isempty (strfind (err.message, "recorded session")), err.message);
%! assert (kivsim ("replayed").diverged, false);

%!test
%! % nChans, Status and Usemouse take the recording's values where they
%! % changed: the trace's shape, QMStat, and kivgetposition's choice of the
%! % eye or the cursor follow it, not the simulation.
%! status = [2; 20; 130; 6.83; 0; 830; 83];
%! session = {"Kiv_Init", [0 4], 0, [], {"nChans", 4};
%!            "get_Rawtrace", [], 0, zeros(1024, 4), {};
%!            "get_Eye", [], 0, [1 2], {};
%!            "Use_Mouse", 1, 0, [3 4], {"Usemouse", 1};
%!            "get_Cursor_Pos", [], 0, [5 6], {};
%!            "Check", 830, 2, [], {"Status", status};
%!            "Use_Mouse", 0, 0, [7 8], {"Usemouse", 0};
%!            "get_Eye", [], 0, [9 10], {};
%!            "Kiv_Init", [0 6], 0, [], {"nChans", 6};
%!            "get_Rawtrace", [], 0, ones(1024, 6), {}};
%! kivsim ("reset");
%! kivsim ("replay", kiv_replay_log (session));
%! assert (QMStat (), zeros (7, 1));
%! kivinit (0, 4);
%! assert (size (kivgettrace ()), [1024 4]);
%! assert (kivgetposition (), [1; 2]);
%! kivusemouse (1);
%! assert (kivgetposition (), [5; 6]);
%! assert (QMStat (), zeros (7, 1));
%! kivrun (830);
%! assert (QMStat (), status);
%! assert (QMStat (5), 830);
%! kivusemouse (0);
%! assert (kivgetposition (), [9; 10]);
%! kivinit (0, 6);
%! assert (kivgettrace (), ones (1024, 6));
%! assert (kivsim ("journal")([3 5 8]), {"get_Eye(area)"; "get_Cursor_Pos(area)"; "get_Eye(area)"});
%! assert (kivsim ("replayed").diverged, false);
%! % After the recording the board is the simulation again; the call past
%! % its end is the first difference.
%! kivsim ("gaze", -3, 4);
%! [id, message, count] = kiv_warning ("position = kivgetposition ();");
%! assert (position, [-3; 4]);
%! assert ({id, count}, {"kiv:kivsim:diverged", 1});
%! assert (! isempty (strfind (message, "recorded nothing (past its end), made get_Eye(area)")), message);
%! assert (kivsim ("replayed").ended, true);

%!test
%! % A call in another order, with other arguments, an extra call, or one
%! % missing is reported at its place; the replay goes on, each operation
%! % answered from its own recorded calls.
%! session = {"Kiv_Init", [0 4], 0, [], {"nChans", 4};
%!            "get_Eye", [], 0, [1 1], {};
%!            "Check", 10, 0, [], {};
%!            "get_Eye", [], 0, [2 2], {};
%!            "Check", 20, 1, [], {};
%!            "Pulse", [2 50], 0, [], {}};
%! log = kiv_replay_log (session);
%! runs = {@() {kivinit(0, 4), kivrun(10), kivgetposition(), kivgetposition(), kivrun(20), kivpulse(2, 50)}, ...
%!           2, "get_Eye(area)", "Check(10)";
%!         @() {kivinit(0, 4), kivgetposition(), kivrun(11), kivgetposition(), kivrun(20), kivpulse(2, 50)}, ...
%!           3, "Check(10)", "Check(11)";
%!         @() {kivinit(0, 4), kivgetposition(), kivrun(10), kivgetposition(), kivrun(20), kivpulse(2, 49)}, ...
%!           6, "Pulse(2, 50)", "Pulse(2, 49)";
%!         @() {kivinit(0, 4), kivgetposition(), kivrun(10), kivgetposition(), kivrun(20), kivpulse(2, 50), kivword(1)}, ...
%!           7, "", "DO_Word(1)";
%!         @() {kivinit(0, 4), kivgetposition(), kivrun(10), kivrun(20), kivpulse(2, 50)}, ...
%!           4, "get_Eye(area)", "Check(20)"};
%! for k = 1:rows (runs)
%!   [run, index, recorded, made] = runs{k, :};
%!   kivsim ("reset");
%!   kivsim ("replay", log);
%!   warning ("off", "kiv:kivsim:diverged", "local");
%!   run ();
%!   R = kivsim ("replayed");
%!   assert (R.diverged, true);
%!   % The time of the recording's call there; past its end, of its last call.
%!   time = min (index, 6) * 1e-3;
%!   assert (isequal (R.first, struct ("index", index, "time", time, "recorded", recorded, "made", made)), "run %d", k);
%! end
%! % The swapped run still read the eye from get_Eye's own recorded calls.
%! kivsim ("reset");
%! kivsim ("replay", log);
%! kivinit (0, 4);
%! kivrun (10);
%! assert ([kivgetposition(), kivgetposition()], [1 2; 1 2]);
%! % The missing call: one call of the recording never reached.
%! R = kivsim ("replayed");
%! assert ([R.calls R.remaining], [4 2]);

%!test
%! % With 'stop' the first call that differs raises kiv:kivsim:diverged at
%! % its line, giving its place, its time in the recorded session and both
%! % calls; the replay goes on after it, and later differences say
%! % nothing. Without 'stop' that call warns, once, with the same words.
%! log = kiv_replay_log ({"Kiv_Init", [0 4], 0, [], {"nChans", 4};
%!                        "get_Eye", [], 0, [1 1], {};
%!                        "Check", 10, 3, [], {};
%!                        "Pulse", [2 50], 0, [], {}});
%! log.calls.time = [0.5; 1.25; 2; 3.5];
%! told = {"call 3, 2 s into the recorded session", "recorded Check(10)", "made Check(11)"};
%! kivsim ("reset");
%! kivsim ("replay", log, "stop");
%! kivinit (0, 4);
%! assert (kivgetposition (), [1; 1]);
%! lastwarn ("");
%! reached = false;
%! err = kiv_error (@() eval ("kivrun (11); reached = true;"));
%! assert (err.identifier, "kiv:kivsim:diverged");
%! assert (! reached);
%! for part = told
%!   assert (! isempty (strfind (err.message, part{1})), err.message);
%! end
%! assert (isempty (lastwarn ()));
%! kivrun (12);
%! kivpulse (2, 50);
%! R = kivsim ("replayed");
%! assert ([R.calls R.diverged], [5 1]);
%! assert (R.first, struct ("index", 3, "time", 2, "recorded", "Check(10)", "made", "Check(11)"));
%! kivsim ("reset");
%! kivsim ("replay", log);
%! kivinit (0, 4);
%! kivgetposition ();
%! lastwarn ("");
%! state = warning ("off", "kiv:kivsim:diverged");  % warned quietly, still recorded by lastwarn
%! warning ("on", "kiv:kivsim:diverged");
%! evalc ("kivrun (11);");
%! [message, identifier] = lastwarn ();
%! warning (state);
%! assert (identifier, "kiv:kivsim:diverged");
%! for part = told
%!   assert (! isempty (strfind (message, part{1})), message);
%! end
%! lastwarn ("");
%! evalc ("kivrun (12); kivword (1);");
%! assert (isempty (lastwarn ()));
%! % A replay started again tells of its own first difference, warning again.
%! kivsim ("replay", log);
%! assert (kiv_warning ("kivinit (0, 2);"), "kiv:kivsim:diverged");
%! assert (kivsim ("replayed").first.made, "Kiv_Init(0, 2)");

%!test
%! % The end of the recording: an operation called more often than it
%! % holds is simulated again, and 'ended' says so; other operations are
%! % still answered.
%! kivsim ("reset");
%! kivsim ("gaze", 7, -7);
%! kivsim ("replay", kiv_replay_log ({"Kiv_Init", [0 2], 0, [], {"nChans", 2};
%!                                    "get_Eye", [], 0, [1 2], {};
%!                                    "DO_Word", 3, 9, [], {}}));
%! kivinit (0, 2);
%! assert (kivgetposition (), [1; 2]);
%! assert (kivsim ("replayed").ended, false);
%! assert (kiv_warning ("position = kivgetposition ();"), "kiv:kivsim:diverged");
%! assert (position, [7; -7]);
%! R = kivsim ("replayed");
%! assert ([R.ended R.diverged R.calls R.remaining], [1 1 3 0]);
%! assert (R.first, struct ("index", 3, "time", 3e-3, "recorded", "DO_Word(3)", "made", "get_Eye(area)"));
%! assert (kivword (3), 9);

%!test
%! % 'off' and 'reset' end a replay; kivinit does not. 'off' keeps the report.
%! log = kiv_replay_log ({"Kiv_Init", [0 2], 0, [], {"nChans", 2};
%!                        "get_Eye", [], 0, [1 2], {};
%!                        "Kiv_Init", [0 2], 0, [], {};
%!                        "get_Eye", [], 0, [3 4], {}});
%! kivsim ("reset");
%! kivsim ("gaze", 9, 9);
%! kivsim ("replay", log);
%! kivinit (0, 2);
%! assert (kivgetposition (), [1; 2]);
%! kivinit (0, 2);
%! assert (kivgetposition (), [3; 4]);
%! kivsim ("replay", log);
%! kivinit (0, 2);
%! kivsim ("replay", "off");
%! assert (kivgetposition (), [9; 9]);
%! R = kivsim ("replayed");
%! assert ([R.calls R.remaining R.diverged], [1 3 0]);
%! kivsim ("replay", log);
%! kivsim ("reset");
%! kivinit (0, 2);
%! assert (kivgetposition (), [0; 0]);
%! R = kivsim ("replayed");
%! assert ([R.calls R.remaining R.diverged R.ended], [0 0 0 0]);

%!test
%! % A bad LOG is refused with its reason, and the replay on goes on as it was.
%! good = kiv_replay_log ({"Kiv_Init", [0 2], 0, [], {"nChans", 2}; "get_Eye", [], 0, [1 2], {}});
%! wrong_names = good; wrong_names.names{3} = "Reset";
%! other_format = good; other_format.format = 1;
%! wrong_rows = good; wrong_rows.get_Eye.call = 1;
%! missing = rmfield (good, "get_Eye");
%! bad_result = good; bad_result.calls.result(1) = 0.5;
%! bad_channels = good; bad_channels.variables.value{end} = 2.5;
%! bad_variable = good; bad_variable.variables.name{1} = "nchans";
%! short_values = good; short_values.get_Eye.values = 1;
%! threw_text = good; threw_text.calls.threw = [0; 0];
%! cases = {struct(), "notLog"; {good}, "notLog"; [good good], "notLog"; 3, "notLog";
%!          rmfield(good, "format"), "notLog"; other_format, "format"; wrong_names, "notLog";
%!          rmfield(good, "calls"), "notLog"; wrong_rows, "notLog"; missing, "notLog";
%!          bad_result, "notLog"; bad_channels, "notLog"; bad_variable, "notLog";
%!          short_values, "notLog"; threw_text, "notLog"};
%! kivsim ("reset");
%! kivsim ("replay", kiv_replay_log ({"get_Eye", [], 0, [5 6], {}}));
%! for k = 1:rows (cases)
%!   err = kiv_error (@() kivsim ("replay", cases{k, 1}));
%!   assert (strcmp (err.identifier, ["kiv:kivsim:" cases{k, 2}]), "case %d: %s", k, err.message);
%!   assert (strncmp (err.message, "kivsim: 'replay': ", 18), err.message);
%! end
%! assert (kivgetposition (), [5; 6]);
%! assert (kivsim ("replayed").calls, 1);
%! assert (kiv_error (@() kivsim ("replay")).identifier, "kiv:kivsim:argumentCount");
%! assert (kiv_error (@() kivsim ("replay", good, 1)).identifier, "kiv:kivsim:badWord");
%! assert (kiv_error (@() kivsim ("replay", good, "halt")).identifier, "kiv:kivsim:badWord");
%! assert (kiv_error (@() kivsim ("replay", "off", "stop")).identifier, "kiv:kivsim:argumentCount");
%! assert (kiv_error (@() kivsim ("replay", good, "stop", 1)).identifier, "kiv:kivsim:argumentCount");
%! assert (kiv_error (@() evalin ("base", "x = kivsim ('replay', 'off');")).identifier, "kiv:kivsim:outputCount");
%! help_text = get_help_text ("kivsim");
%! for word = {"replay", "replayed", "notLog", "format", "kiv:kivtrace:lostBytes", "kiv:kivtrace:zeroTail", ...
%!             "'stop'", "kiv:kivsim:diverged", "kiv:kivsim:laterPart"}
%!   assert (! isempty (strfind (help_text, word{1})), word{1});
%! end

%!test
%! % Values that do not fit a recording are refused, naming the field, its
%! % row and what it must be, and the replay on goes on as it was.
%! good = kiv_replay_log ({"Kiv_Init", [0 4], 0, [], {"nChans", 4};
%!                         "get_Rawtrace", [], 0, ones(1024, 4), {};
%!                         "get_Level", [], 0, [1; 2], {};
%!                         "Kiv_Init", [0 3], 0, [], {"nChans", 3};
%!                         "get_Rawtrace", [], 0, ones(1024, 3), {};
%!                         "get_Level", [], "threw", [], {}});
%! kivsim ("reset");
%! kivsim ("replay", good);
%! kivsim ("replay", "off");
%! small = good; small.get_Rawtrace.values{1} = reshape (1:9, 3, 3);
%! long = good; long.get_Rawtrace.values{2} = zeros (51200, 8);
%! wide = good; wide.get_Rawtrace.values{2} = ones (1024, 4);
%! levels = good; levels.get_Level.values{1} = zeros (100000, 1);
%! level_row = good; level_row.get_Level.values{1} = [1 2];
%! status_row = good; status_row.variables.value{2} = zeros (1, 7);
%! three = good; three.variables.value{4} = [1 2 3];
%! late = good; late.variables.call(5) = 7;
%! half = good; half.variables.value{3} = 0.5;
%! fraction = good; fraction.calls.result(1) = 0.5;
%! unknown = good; unknown.calls.operation(2) = 19;
%! elsewhere = good; elsewhere.get_Level.call = [2; 6];
%! backwards = good; backwards.get_Level.call = [6; 3];
%! narrow = good; narrow.Kiv_Init.arguments = [0; 0];
%! in_rows = good;
%! for name = {"calls", "Kiv_Init", "get_Rawtrace", "get_Level", "variables"}
%!   part = in_rows.(name{1});
%!   for f = fieldnames (part)'
%!     if ! strcmp (f{1}, "arguments") || ! iscell (part.(f{1}))
%!       part.(f{1}) = part.(f{1}).';
%!     end
%!   end
%!   in_rows.(name{1}) = part;
%! end
%! time_row = good; time_row.calls.time = time_row.calls.time.';
%! call_row = good; call_row.get_Level.call = call_row.get_Level.call.';
%! cases = {small, "LOG.get_Rawtrace.values{1} is 3 x 3; a raw block is 1024 x nChans (4 at that call)";
%!          long, "LOG.get_Rawtrace.values{2} is 51200 x 8; a raw block is 1024 x nChans (3 at that call)";
%!          wide, "LOG.get_Rawtrace.values{2} is 1024 x 4; a raw block is 1024 x nChans (3 at that call)";
%!          levels, "LOG.get_Level.values{1} is 100000 x 1; the levels are a column of nChans - 2 values (4 at that call)";
%!          level_row, "LOG.get_Level.values{1} is 1 x 2";
%!          status_row, "LOG.variables.value{2} (Status) is 1 x 7; Status takes seven values, a column";
%!          three, "LOG.variables.value{4} (nChans) is 1 x 3; nChans takes one value";
%!          late, "LOG.variables.call(5) (nChans) is 7; expected a row of LOG.calls, 0 ... 6";
%!          half, "LOG.variables.value{3} (Usemouse) is 0.5; Usemouse is a whole number in 0 ... 255";
%!          fraction, "LOG.calls.result(1) (Kiv_Init) is 0.5, not a 32-bit integer";
%!          unknown, "LOG.calls.operation(2) is 19, not an index into LOG.names, 1 ... 18";
%!          elsewhere, "LOG.get_Level.call(1) is 2, a row of LOG.calls that is a call of get_Rawtrace";
%!          backwards, "LOG.get_Level.call(2) is 3, not a row of LOG.calls (1 ... 6) after the one before";
%!          narrow, "LOG.Kiv_Init.arguments has 1 columns and LOG.Kiv_Init.values 0, not 2 and 0";
%!          in_rows, "LOG.calls.operation is 1 x 6; expected a column of 6 rows";
%!          time_row, "LOG.calls.time is 1 x 6; expected a column of 6 rows";
%!          call_row, "LOG.get_Level.call is 1 x 2; expected a column of 2 rows"};
%! % Where nChans changed at a block's call, the block fits sized by the
%! % value before (the gateway read it then) or by the new one (another
%! % thread of the library changed it before the gateway read it).
%! for n = [4 5]
%!   kivsim ("replay", kiv_replay_log ({"Kiv_Init", [0 4], 0, [], {"nChans", 4};
%!                                      "get_Rawtrace", [], 0, ones(1024, n), {"nChans", 5}}));
%!   kivsim ("replay", "off");
%! end
%! kivsim ("replay", kiv_replay_log ({"get_Eye", [], 0, [5 6], {}}));
%! for k = 1:rows (cases)
%!   err = kiv_error (@() kivsim ("replay", cases{k, 1}));
%!   assert (err.identifier, "kiv:kivsim:notLog");
%!   assert (! isempty (strfind (err.message, cases{k, 2})), "case %d: %s", k, err.message);
%! end
%! assert (kivgetposition (), [5; 6]);
%! assert (kivsim ("replayed").calls, 1);

%!function folder = kiv_log_folder ()
%!  % The folder of this file's logs, removed by the tests that write them.
%!  folder = fullfile (tempdir (), sprintf ("kiv-test-replay-%d", getpid ()));
%!  if ! exist (folder, "dir")
%!    mkdir (folder);
%!  end
%!endfunction

%!function kiv_remove_logs ()
%!  confirm_recursive_rmdir (false, "local");
%!  rmdir (kiv_log_folder (), "s");
%!endfunction

%!function path = kiv_write_log (name, lines, tail)
%!  % A log file in this file's folder of logs: the header, LINES, then TAIL bytes as they are.
%!  path = fullfile (kiv_log_folder (), name);
%!  header = ["# kivtrace log, format 2\n# opened 2026-12-18 12:45:43 (local time)\n" ...
%!            "# real library /tmp/kivlab/libKivControl-real.so\n# process 13132\n# clock 5000000000 ns\n" ...
%!            "# at open | nChans 0 | Status [0 0 0 0 0 0 0] | Usemouse 0\n"];
%!  file = fopen (path, "wb");
%!  fprintf (file, "%s", sprintf (header), sprintf ("%s\n", lines{:}), tail);
%!  fclose (file);
%!endfunction

%!test
%! % A log file replays as its LOG does; one cut short by a crash replays
%! % up to where it ends, with a warning for a last line cut (lost) and one
%! % for the zero bytes that end it (zeroTail), each naming the file.
%! lines = {"  158  Kiv_Init(0, 4) -> 0  [18.835 us]  | nChans 4";
%!          "  300  get_Eye(area) -> 0  [0.5 us]  = [0.1 1.0000000000000002]";
%!          "  400  Check(10) -> 1  [1.162 us]  | Status [1 -0 NaN 4.9406564584124654e-324 1e+308 0.30000000000000004 -Inf]";
%!          "  500  get_Eye(area) -> 0  [0.5 us]  = [-0 NaN]"};
%! whole = kiv_write_log ("replay-whole.log", lines, "");
%! cut = kiv_write_log ("replay-cut.log", lines, ["  600  get_Eye(area) -> 0  [0.5 us]  = [3 " char(zeros(1, 4096))]);
%! killed = kiv_write_log ("replay-killed.log", lines, char (zeros (1, 4096)));
%! torn = kiv_write_log ("replay-torn.log", lines, "  600  get_Eye(area) -> 0  [0.5 us]  = [3 ");
%! ids = {"kiv:kivtrace:lostBytes", "kiv:kivtrace:zeroTail"};
%! said = {"the last 42 bytes of", "ends in 4096 zero bytes"};
%! cases = {whole, [false false]; cut, [true true]; killed, [false true]; torn, [true false]};
%! for k = 1:rows (cases)
%!   file = cases(k, 1);
%!   for w = 1:2
%!     % each warning on its own, the other one off; what it prints is
%!     % captured, not shown
%!     state = warning ("off", ids{3 - w});
%!     lastwarn ("");
%!     kivsim ("reset");
%!     evalc ("kivsim ('replay', file{1})");
%!     [text, id] = lastwarn ();
%!     warning (state);
%!     if cases{k, 2}(w)
%!       assert (id, ids{w});
%!       assert (! isempty (strfind (text, file{1})), text);
%!       assert (! isempty (strfind (text, said{w})), text);
%!     else
%!       assert (isempty (id), "case %d: %s", k, text);
%!     end
%!   end
%!   kivsim ("gaze", 8, 8);
%!   kivinit (0, 4);
%!   assert (kivgetposition (), [0.1; 1.0000000000000002]);
%!   kivrun (10);
%!   assert (typecast (QMStat (), "uint64"), typecast ([1; -0; NaN; 4.9406564584124654e-324; 1e308; 0.1 + 0.2; -Inf], "uint64"));
%!   p = kivgetposition ();
%!   assert (typecast (p(1), "uint64"), typecast (-0, "uint64"));
%!   assert (isnan (p(2)));
%!   R = kivsim ("replayed");
%!   assert ([R.calls R.remaining R.diverged R.ended], [4 0 0 0]);
%!   assert (kiv_warning ("position = kivgetposition ();"), "kiv:kivsim:diverged");
%!   assert (position, [8; 8]);
%!   assert (kivsim ("replayed").ended, true);
%! end
%! kiv_remove_logs ();

%!test
%! % A file that is no log, a log of another format, a missing file: the
%! % reader's reasons, and the replay on goes on as it was.
%! no_log = kiv_write_log ("replay-no-log.log", {}, "");
%! file = fopen (no_log, "wb"); fprintf (file, "hello\n"); fclose (file);
%! other = kiv_write_log ("replay-other.log", {}, "");
%! file = fopen (other, "wb"); fprintf (file, "# kivtrace log, format 3\n"); fclose (file);
%! kivsim ("reset");
%! kivsim ("replay", kiv_replay_log ({"get_Eye", [], 0, [5 6], {}}));
%! cases = {no_log, "notALog"; other, "format"; fullfile(kiv_log_folder(), "replay-none.log"), "cannotOpen"};
%! for k = 1:rows (cases)
%!   err = kiv_error (@() kivsim ("replay", cases{k, 1}));
%!   assert (err.identifier, ["kiv:kivsim:" cases{k, 2}]);
%!   assert (! isempty (strfind (err.message, cases{k, 1})), err.message);
%! end
%! assert (kiv_error (@() kivsim ("replay", ["ab"; "cd"])).identifier, "kiv:kivsim:notLog");
%! assert (kivgetposition (), [5; 6]);
%! kiv_remove_logs ();

%!test
%! % The gateway's matrix is shaped by nChans before the call; a recorded
%! % block or level of another size than that fills what fits, zeros
%! % beyond, never past the gateway's matrix.
%! kivsim ("reset");
%! kivsim ("replay", kiv_replay_log ({"Kiv_Init", [0 4], 0, [], {"nChans", 4};
%!                                    "get_Level", [], 0, [1; 2], {};
%!                                    "get_Rawtrace", [], 0, ones(1024, 4), {};
%!                                    "get_Level", [], 0, [3; 4], {}}));
%! kivinit (0, 4);
%! kivsim ("channels", 3);
%! assert (kivgetlevel (), 1);
%! kivsim ("channels", 6);
%! assert (kivgettrace (), [ones(1024, 4) zeros(1024, 2)]);
%! kivsim ("channels", 6);
%! assert (kivgetlevel (), [3; 4; 0; 0]);

%!test
%! % A log of two parts (the session went on after clear all): the second
%! % part's opening values hold from its start, not from the first part's.
%! lines = {"  100  Kiv_Init(0, 4) -> 0  [1 us]  | nChans 4";
%!          "  200  get_Level(area) -> 0  [1 us]  = [1 2]";
%!          "  300  get_Eye(area) -> 0  [1 us]  = [1 1]";
%!          "# closed after 3 calls";
%!          "# kivtrace log, format 2";
%!          "# clock 6000000000 ns";
%!          "# at open | nChans 0 | Status [0 0 0 0 0 0 0] | Usemouse 0";
%!          "   50  get_Eye(area) -> 0  [1 us]  = [2 2]";
%!          "   90  Kiv_Init(0, 6) -> 0  [1 us]  | nChans 6";
%!          "  100  get_Level(area) -> 0  [1 us]  = [1 2 3 4]"};
%! kivsim ("reset");
%! kivsim ("replay", kiv_write_log ("replay-parts.log", lines, ""));
%! kivinit (0, 4);
%! assert (kivgetlevel (), [1; 2]);
%! assert (kivgetposition (), [1; 1]);
%! assert (kivgetposition (), [2; 2]);
%! assert (kiv_error (@() kivgetlevel ()).identifier, "kiv:kivgetlevel:tooFewChannels");
%! kivinit (0, 6);
%! assert (kivgetlevel (), [1; 2; 3; 4]);
%! kiv_remove_logs ();

%!test
%! % clear kivsim unloads kivsim, as MATLAB's clear all does, while the
%! % board and its replay stay loaded: the first difference after that
%! % still warns, once, through Octave's own warning function.
%! kivsim ("reset");
%! kivsim ("replay", kiv_replay_log ({"Kiv_Init", [0 4], 0, [], {"nChans", 4}; "DO_Word", 5, 0, [], {}}));
%! clear kivsim
%! if exist ("/proc/self/maps", "file")
%!   assert (isempty (strfind (fileread ("/proc/self/maps"), ["kivsim." mexext()])), "kivsim is still loaded");
%! end
%! [id, message, count] = kiv_warning ("kivword (6);");
%! assert ({id, count}, {"kiv:kivsim:diverged", 1});
%! assert (! isempty (strfind (message, "recorded Kiv_Init(0, 4), made DO_Word(6)")), message);
%! [id, ~, count] = kiv_warning ("kivword (7);");
%! assert ({id, count}, {"", 0});
%! assert (kivsim ("replayed").first.index, 1);

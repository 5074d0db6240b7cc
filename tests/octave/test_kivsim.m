% kivsim, loaded by Octave beside the gateways: each command's effect seen
% through the gateways, paths at their interpolated points, one-shot
% results, and every wrong call refused with its identifier.
1;

%!test
%! % A rest is what kivgetposition gives, exactly; 'default' is the built-in cycle.
%! kivsim ("reset");
%! kivinit (0, 4);
%! kivsim ("gaze", 3, -2);
%! p = kivgetposition ();
%! assert (isequal (p, [3; -2]));
%! trace = kivgettrace ();
%! assert (all (trace(:, 1) == 3) && all (trace(:, 2) == -2));
%! kivsim ("gaze", "default");
%! kivinit (0, 4);
%! assert (kivgetposition (), [0; 0]);
%! assert (kivsim ("journal"), {"Kiv_Init(0, 4)"; "get_Eye(area)"; "get_Rawtrace(area)"; ...
%!                              "Kiv_Init(0, 4)"; "get_Eye(area)"});

%!test
%! % A path [t x y], read every 10 ms against the board clock: the first
%! % point before t = 50, straight lines between rows, the last after 240.
%! kivsim ("reset");
%! path = [50 0 0; 100 10 -10; 200 10 -10; 240 -4 2];
%! kivsim ("gaze", path);
%! kivinit (0, 2);
%! seen = zeros (2, 30);
%! for k = 1:30
%!   seen(:, k) = kivgetposition ();
%! end
%! assert (kivsim ("time"), 300);
%! t = 10:10:300;
%! expected = [interp1(path(:, 1), path(:, 2), min (max (t, 50), 240));
%!             interp1(path(:, 1), path(:, 3), min (max (t, 50), 240))];
%! assert (seen, expected, 1e-12);
%! % At a row's own time the row itself, exactly.
%! assert (seen(:, [5 10 20 24]), path(:, 2:3)');
%! % kivsim('advance') moves the same clock: the next read is at 240 + 10 ms.
%! kivinit (0, 2);
%! kivsim ("advance", 230);
%! assert (kivgetposition (), [-4; 2]);
%! assert (kivsim ("time"), 240);

%!test
%! % The cursor takes the same three forms; mouse mode reads it.
%! kivsim ("reset");
%! kivsim ("cursor", 1.5, -4);
%! kivsim ("usemouse", 1);
%! assert (kivgetposition (), [1.5; -4]);
%! assert (kivgetcursorpos (), [1.5; -4]);
%! kivsim ("cursor", [0 0 0; 1000 6 3]);
%! assert (kivgetcursorpos (), [6; 3] * 30 / 1000, 1e-15);
%! kivsim ("cursor", "default");
%! kivsim ("usemouse", 0);
%! kivsim ("gaze", 7, 7);
%! assert (kivgetposition (), [7; 7]);

%!test
%! % Each result is used once, by its own operation only.
%! kivsim ("reset");
%! % Columns: operation, its gateway, r, what the gateway returns; single
%! % precision for a record, as the library returns it.
%! cases = {"Kiv_Clear", @() kivclose (), -7, -7;
%!          "DO_Word", @() kivword (3), -2147483648, -2147483648;
%!          "DO_Bit", @() kivbit (0, 1), 2147483647, 2147483647;
%!          "Anaout", @() kivanalogout (1), 5, 5;
%!          "ShiftOffset", @() kivoffset (0, 0), [1.5 -2 0.1 4], [1.5; -2; double(single(0.1)); 4];
%!          "SetZero", @() kivzero (), [-0; NaN; Inf; 2^-149], [-0; NaN; Inf; 2^-149];
%!          "get_Noise", @() kivgetnoise (), [7 0.1], [7; 0.1]};
%! for k = 1:rows (cases)
%!   [operation, call, r, expected] = cases{k, :};
%!   kivsim ("reset");
%!   kivsim ("result", operation, r);
%!   % Every other operation first: none of them takes this result.
%!   for other = cases([1:k-1, k+1:end], 2)'
%!     other{1} ();
%!   end
%!   first = call ();
%!   assert (isequaln (first, expected), operation);
%!   assert (isequal (signbit (first), signbit (expected)), operation);
%!   assert (! isequaln (call (), expected), [operation ": used twice"]);
%! end
%! kivsim ("noise", "missing");
%! err = kiv_error (@() kivgetnoise ());
%! assert (err.identifier, "kiv:kivgetnoise:noPair");
%! assert (kivgetnoise (), [0; 0.05]);

%!test
%! % The exported variables, set directly.
%! kivsim ("reset");
%! kivsim ("channels", 5);
%! assert (size (kivgettrace ()), [1024 5]);
%! kivsim ("channels", -2^31);
%! err = kiv_error (@() kivgettrace ());
%! assert (err.identifier, "kiv:kivgettrace:negativeChannels");
%! kivsim ("status", 6, -7.5);
%! kivsim ("status", 2, NaN);
%! assert (QMStat (6), -7.5);
%! assert (isnan (QMStat (2)));
%! kivsim ("usemouse", 255);
%! kivgetposition ();
%! assert (kivsim ("journal"){end}, "get_Cursor_Pos(area)");

%!test
%! % Journal, outputs, clear and reset.
%! kivsim ("reset");
%! kivinit (0, 4);
%! kivsim ("clear");
%! kivword (5);
%! kivbit (0, 1);
%! kivpulse (2, 50);
%! kivanalogout (2.5);
%! calls = kivsim ("journal");
%! assert (iscellstr (calls) && columns (calls) == 1);
%! assert (calls, {"DO_Word(5)"; "DO_Bit(0, 1)"; "Pulse(2, 50)"; "Anaout(2.5)"});
%! out = kivsim ("outputs");
%! assert (fieldnames (out), {"word"; "analog"; "log"});
%! assert (out.word, 5);
%! assert (class (out.word), "double");
%! assert (out.analog, 2.5);
%! assert (out.log, {"word 0x0005"; "bit 0 = 1, word 0x0005"; "pulse bit 2 for 50 ms"; "analog 2.5 V"});
%! kivsim ("clear");
%! assert (size (kivsim ("journal")), [0 1]);
%! kivsim ("gaze", 3, -2);
%! kivsim ("result", "DO_Word", -1);
%! kivsim ("advance", 500);
%! kivsim ("reset");
%! assert (kivsim ("time"), 0);
%! assert (size (kivsim ("journal")), [0 1]);
%! out = kivsim ("outputs");
%! assert ([out.word out.analog], [0 0]);
%! assert (size (out.log), [0 1]);
%! assert (kivword (1), 0);
%! assert (kivgetposition (), [0; 0]);
%! assert (size (kivgettrace ()), [1024 0]);

%!test
%! % The clock ends at 2^63 - 1025 ms, reached by advances of 2^53 ms at
%! % most: an advance past it is refused, and reads there leave it at its
%! % end instead of wrapping round to a negative time.
%! kivsim ("reset");
%! kivinit (0, 4);
%! kivsim ("gaze", 1, 2);
%! kivsim ("cursor", 3, 4);
%! for k = 1:1023
%!   kivsim ("advance", 2^53);
%! end
%! kivsim ("advance", 2^53 - 1025);
%! err = kiv_error (@() kivsim ("advance", 1));
%! assert (err.identifier, "kiv:kivsim:outOfRange");
%! at_end = kivsim ("time");
%! assert (at_end, 2^63 - 1025);
%! for k = 1:3
%!   assert (kivgetposition (), [1; 2]);
%!   assert (kivgetcursorpos (), [3; 4]);
%!   trace = kivgettrace ();
%!   assert (trace([1 end], 1:2), [1 2; 1 2]);
%!   assert (kivsim ("time"), at_end);
%! end
%! kivinit (0, 4);
%! assert (kivsim ("time"), 0);
%! kivsim ("reset");

%!test
%! % Wrong calls: each refused with its identifier, the board untouched.
%! cases = {{}, "noCommand";
%!          {1}, "noCommand";
%!          {"bogus"}, "unknownCommand";
%!          {["ga"; "ze"]}, "unknownCommand";
%!          {"reset", 1}, "argumentCount";
%!          {"gaze"}, "argumentCount";
%!          {"gaze", 1, 2, 3}, "argumentCount";
%!          {"gaze", "1", 2}, "notScalar";
%!          {"gaze", single(1), 2}, "notScalar";
%!          {"gaze", 1 + 2i, 2}, "notScalar";
%!          {"gaze", sparse(1), 2}, "notScalar";
%!          {"gaze", int32(1), 2}, "notScalar";
%!          {"cursor", NaN, 0}, "notFinite";
%!          {"gaze", [1 2]}, "badPath";
%!          {"gaze", zeros(0, 3)}, "badPath";
%!          {"gaze", [0 0 0; 0 1 1]}, "badPath";
%!          {"gaze", [0 0 0; 10 Inf 0]}, "badPath";
%!          {"gaze", "Default"}, "badWord";
%!          {"advance", -1}, "outOfRange";
%!          {"advance", 0.5}, "outOfRange";
%!          {"advance", Inf}, "notFinite";
%!          {"result", "Pulse", 0}, "unknownOperation";
%!          {"result", "DO_Word", 2^31}, "outOfRange";
%!          {"result", "SetZero", [1 2 3]}, "notVector";
%!          {"noise", "none"}, "badWord";
%!          {"channels", 1.5}, "outOfRange";
%!          {"status", 7, 0}, "outOfRange";
%!          {"usemouse", -1}, "outOfRange";
%!          {"journal", 1}, "argumentCount"};
%! help_text = get_help_text ("kivsim");
%! for k = 1:rows (cases)
%!   [args, reason] = cases{k, :};
%!   kivsim ("reset");
%!   kivsim ("gaze", 1, 2);
%!   err = kiv_error (@() kivsim (args{:}));
%!   assert (err.identifier, ["kiv:kivsim:" reason]);
%!   if (numel (args) > 0 && ischar (args{1}) && rows (args{1}) == 1)
%!     assert (strncmp (err.message, ["kivsim: '" args{1} "': "], 11 + numel (args{1})), err.message);
%!   end
%!   assert (! isempty (strfind (help_text, reason)), ["help kivsim does not name " reason]);
%!   assert (kivsim_probe ("count"), 0);
%!   assert (kivgetposition (), [1; 2]);
%! end
%! % Too many outputs.
%! err = kiv_error (@() evalin ("base", "x = kivsim ('reset');"));
%! assert (err.identifier, "kiv:kivsim:outputCount");
%! err = kiv_error (@() kivsim ("bogus"));
%! assert (err.message, ["kivsim: 'bogus': unknown command; the commands are reset, gaze, cursor, " ...
%!                       "time, advance, result, noise, channels, status, usemouse, journal, clear, outputs, " ...
%!                       "replay, replayed."]);

%!test
%! % help kivsim: a plain comment file beside the MEX file.
%! mex_file = which ("kivsim");
%! assert (regexp (mex_file, '[/\\]kivsim\.mex$', "once") > 0);
%! [text, format] = get_help_text ("kivsim");
%! assert (format, "plain text");
%! assert (strsplit (text, "\n"){1}, "KIVSIM Drive the simulated board from a script.");
%! for word = {"reset", "gaze", "cursor", "time", "advance", "result", "noise", "channels", ...
%!             "status", "usemouse", "journal", "clear", "outputs", "notSimulated"}
%!   assert (! isempty (strfind (text, word{1})), word{1});
%! end

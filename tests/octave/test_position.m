% kivgetposition, kivgetcursorpos, kivusemouse, kivoffset and kivzero, loaded by Octave.
1;

%!test
%! cases = {0, "get_Eye(area)"; 1, "get_Cursor_Pos(area)"; 255, "get_Cursor_Pos(area)"};
%! for k = 1:rows (cases)
%!   kivsim ("reset");
%!   kivsim ("usemouse", cases{k, 1});
%!   kivsim_probe ("fill", 5);
%!   assert (kivgetposition (1, "x"), [5; 6]);
%!   assert (kivgetcursorpos (), [5; 6]);
%!   assert (kivsim ("journal"), {cases{k, 2}; "get_Cursor_Pos(area)"});
%! end

%!test
%! err = kiv_error (@() kivusemouse ());
%! assert (err.message, "kivusemouse: One input argument required.");
%! err = kiv_error (@() kivusemouse (1, 2));
%! assert (err.message, "kivusemouse: One input argument required.");
%! cases = {1.9, "Use_Mouse(1, area)"; -1.9, "Use_Mouse(-1, area)"; -0.5, "Use_Mouse(0, area)";
%!          2^32 + 0.5, "Use_Mouse(4294967296, area)"; NaN, "Use_Mouse(-9223372036854775808, area)";
%!          [1 0], "Use_Mouse(1, area)"};
%! for k = 1:rows (cases)
%!   kivsim ("reset");
%!   kivsim_probe ("fill", 40);
%!   assert (kivusemouse (cases{k, 1}), [40; 41]);
%!   assert (kivsim ("journal"), cases(k, 2));
%! end

%!test
%! for args = {{}, {1}, {1, 2, 3}}
%!   kivsim ("reset");
%!   err = kiv_error (@() kivoffset (args{1}{:}));
%!   assert (err.message, "kivoffset: Two input arguments required.");
%!   assert (kivsim_probe ("count"), 0);
%! end
%! cases = {0.1, -2, "ShiftOffset(0.100000001, -2)"; 1e39, NaN, "ShiftOffset(Inf, NaN)"};
%! for k = 1:rows (cases)
%!   kivsim ("reset");
%!   kivsim ("result", "ShiftOffset", [1.5 -2.25 0 0.1]);
%!   r = kivoffset (cases{k, 1}, cases{k, 2});
%!   assert (r, [1.5; -2.25; 0; double(single(0.1))]);
%!   assert (r(4) != 0.1);
%!   assert (kivsim ("journal"), cases(k, 3));
%! end

%!test
%! kivsim ("reset");
%! kivsim ("result", "SetZero", [-0 3 Inf 2^-149]);
%! r = kivzero ("a", {}, 7);
%! assert (size (r), [4 1]);
%! assert (signbit (r(1)));
%! assert (r(2:4), [3; Inf; 2^-149]);
%! assert (kivsim ("journal"), {"SetZero()"});

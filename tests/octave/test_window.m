% kivsetwindow, kivsetnoise and kivgetnoise, loaded by Octave.
1;

%!test
%! for n = [4 6]
%!   kivsim ("reset");
%!   args = num2cell (ones (1, n));
%!   err = kiv_error (@() kivsetwindow (args{:}));
%!   assert (err.message, "kivsetwindow: Five input arguments required; Numwindows, winmatrix, shape, scalex, scaley");
%!   assert (kivsim_probe ("count"), 0);
%! end

%!test
%! kivsim ("reset");
%! kivsetwindow (2, reshape (1:10, 5, 2), 1, 0.1, 2);
%! kivsetwindow (2, [1:5; 6:10], 0, 1, 1);
%! kivsetwindow (2.9, reshape (1:15, 5, 3), 3.7, 1, 1);
%! kivsetwindow (0, [], 65536, 1, 1);
%! kivsetwindow (-0.5, zeros (0, 5), -1, 1, 1);
%! assert (kivsim ("journal"), {
%!   "Set_Window(2, [1 2 3 4 5 6 7 8 9 10], 1, 0.100000001, 2)"
%!   "Set_Window(2, [1 6 2 7 3 8 4 9 5 10], 0, 1, 1)"
%!   "Set_Window(2, [1 2 3 4 5 6 7 8 9 10], 3, 1, 1)"
%!   "Set_Window(0, [], 0, 1, 1)"
%!   "Set_Window(0, [], 65535, 1, 1)"});

%!test
%! kivsim ("reset");
%! kivsetwindow (1, [1e39 NaN -1e39 0.1 2^24+1], 0, 1e39, -1e39);
%! assert (kivsim ("journal"), {"Set_Window(1, [Inf NaN -Inf 0.100000001 16777216], 0, Inf, -Inf)"});
%! kivsetwindow (1, complex (1:5, 9), 0, 1, 1);
%! assert (kivsim_probe ("windows"), 1:5);

%!test
%! % Inputs that would be read past their end or as the wrong type are refused.
%! cases = {-1, 1:5, "kiv:kivsetwindow:badCount";
%!          NaN, 1:5, "kiv:kivsetwindow:badCount";
%!          2^31, 1:5, "kiv:kivsetwindow:badCount";
%!          2, 1:9, "kiv:kivsetwindow:tooFewElements";
%!          1, [], "kiv:kivsetwindow:tooFewElements";
%!          2147483647, 1:5, "kiv:kivsetwindow:tooFewElements";
%!          2, int32(1:10), "kiv:kivsetwindow:notDouble";
%!          2, single(1:10), "kiv:kivsetwindow:notDouble";
%!          2, char(65:74), "kiv:kivsetwindow:notDouble";
%!          2, true(1, 10), "kiv:kivsetwindow:notDouble";
%!          2, num2cell(1:10), "kiv:kivsetwindow:notDouble";
%!          2, sparse(1:10), "kiv:kivsetwindow:notDouble"};
%! for k = 1:rows (cases)
%!   kivsim ("reset");
%!   err = kiv_error (@() kivsetwindow (cases{k, 1}, cases{k, 2}, 0, 1, 1));
%!   assert (err.identifier, cases{k, 3});
%!   % Octave names the function once, before the message; the message
%!   % itself does not repeat it.
%!   assert (strncmp (err.message, "kivsetwindow: ", 14), err.message);
%!   assert (isempty (strfind (err.message(15:end), "kivsetwindow")), err.message);
%!   assert (kivsim_probe ("count"), 0);
%! end

%!test
%! for args = {{}, {1, 2}}
%!   err = kiv_error (@() kivsetnoise (args{1}{:}));
%!   assert (err.message, "kivsetnoise: One input required: (0 or 1)");
%! end
%! cases = {0, "false"; -0, "false"; 1, "true"; 0.5, "true"; -3, "true"; Inf, "true"; NaN, "true"; [0 1], "false"};
%! for k = 1:rows (cases)
%!   kivsim ("reset");
%!   kivsetnoise (cases{k, 1});
%!   assert (kivsim ("journal"), {["set_Noise(" cases{k, 2} ")"]});
%! end

%!test
%! kivsim ("reset");
%! payload = typecast (uint64 (0xfff800000000beef), "double");
%! kivsim ("result", "get_Noise", [-0 payload]);
%! p = kivgetnoise (1, "two", {3});
%! assert (size (p), [2 1]);
%! assert (typecast (p, "uint64"), [typecast(-0, "uint64"); uint64(0xfff800000000beef)]);
%! assert (kivsim ("journal"), {"get_Noise()"});

%!test
%! kivsim ("reset");
%! kivsim ("noise", "missing");
%! err = kiv_error (@() kivgetnoise ());
%! assert (err.identifier, "kiv:kivgetnoise:noPair");
%! assert (err.message, "kivgetnoise: The board gave no noise pair (get_Noise returned no address).");

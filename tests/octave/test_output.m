% kivword, kivbit, kivpulse and kivanalogout, loaded by Octave.
1;

%!test
%! one = "One input argument required.";
%! two = "Two input arguments required.";
%! cases = {@kivword, {}, one; @kivword, {1, 2}, one; @kivanalogout, {}, one; @kivanalogout, {1, 2}, one;
%!          @kivbit, {1}, two; @kivbit, {1, 2, 3}, two; @kivpulse, {1}, two; @kivpulse, {1, 2, 3}, two};
%! for k = 1:rows (cases)
%!   kivsim ("reset");
%!   err = kiv_error (@() cases{k, 1} (cases{k, 2}{:}));
%!   assert (err.message, [func2str(cases{k, 1}) ": " cases{k, 3}]);
%!   assert (kivsim_probe ("count"), 0);
%! end

%!test
%! cases = {65535.9, 65535; 65536, 0; 65537, 1; 2^32 + 1, 1; -1, 65535; -1.5, 65535; -0.5, 0; NaN, 0; 2^63, 0};
%! for k = 1:rows (cases)
%!   kivsim ("reset");
%!   kivword (cases{k, 1});
%!   assert (kivsim ("journal"), {sprintf("DO_Word(%d)", cases{k, 2})});
%! end

%!test
%! cases = {3.7, 1, "DO_Bit(3, 1)"; -1, 0, "DO_Bit(-1, 0)"; NaN, 1, "DO_Bit(-2147483648, 1)";
%!          2^31, 1, "DO_Bit(-2147483648, 1)"; 0, 2, "DO_Bit(0, 2)"; 0, -1, "DO_Bit(0, 65535)"; 0, 65536, "DO_Bit(0, 0)"};
%! for k = 1:rows (cases)
%!   kivsim ("reset");
%!   kivbit (cases{k, 1}, cases{k, 2});
%!   assert (kivsim ("journal"), cases(k, 3));
%! end

%!test
%! cases = {65537, 10, "Pulse(1, 10)"; 1, 2^32 + 0.5, "Pulse(1, 4294967296)"; 1, -1, "Pulse(1, -1)";
%!          1, NaN, "Pulse(1, -9223372036854775808)"};
%! for k = 1:rows (cases)
%!   kivsim ("reset");
%!   kivpulse (cases{k, 1}, cases{k, 2});
%!   try
%!     x = kivpulse (cases{k, 1}, cases{k, 2});
%!   catch
%!   end
%!   assert (exist ("x", "var"), 0);
%!   assert (kivsim ("journal"), {cases{k, 3}; cases{k, 3}});
%! end

%!test
%! cases = {2.5, "Anaout(2.5)"; 0.1, "Anaout(0.100000001)"; 2^24 + 1, "Anaout(16777216)";
%!          1e39, "Anaout(Inf)"; -1e39, "Anaout(-Inf)"; NaN, "Anaout(NaN)"; [2.5 9], "Anaout(2.5)"};
%! for k = 1:rows (cases)
%!   kivsim ("reset");
%!   kivanalogout (cases{k, 1});
%!   assert (kivsim ("journal"), cases(k, 2));
%! end

%!test
%! % The library's result comes back as a 1 x 1 double, also with no output requested.
%! for result = [-1 0 2147483647 -2147483648]
%!   kivsim ("result", "DO_Word", result);
%!   assert (kivword (1), result);
%!   kivsim ("result", "DO_Bit", result);
%!   assert (kivbit (1, 1), result);
%!   kivsim ("result", "Anaout", result);
%!   kivanalogout (1);
%!   assert (ans, result);
%! end

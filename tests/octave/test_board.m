% kivinit, kivclose, kivreset, kivrun and QMStat, loaded by Octave.
1;

%!test
%! msg = "Two input arguments (Board, Numchannels), one output.";
%! kivsim ("reset");
%! for args = {{}, {1}, {1, 2, 3}}
%!   err = kiv_error (@() kivinit (args{1}{:}));
%!   assert (err.message, ["kivinit: " msg]);
%! end
%! one = "One input argument required.";
%! for args = {{}, {1, 2}}
%!   err = kiv_error (@() kivreset (args{1}{:}));
%!   assert (err.message, ["kivreset: " one]);
%!   err = kiv_error (@() kivrun (args{1}{:}));
%!   assert (err.message, ["kivrun: " one]);
%! end
%! assert (kivsim_probe ("count"), 0);

%!test
%! cases = {2.9, 8.7, "Kiv_Init(2, 8)";
%!          -1, 8, "Kiv_Init(-1, 8)";
%!          NaN, 4, "Kiv_Init(-2147483648, 4)";
%!          -0.5, 2^31, "Kiv_Init(0, -2147483648)";
%!          [3 9 9], int32(6), "Kiv_Init(3, 6)"};
%! for k = 1:rows (cases)
%!   kivsim ("reset");
%!   kivinit (cases{k, 1}, cases{k, 2});
%!   assert (kivsim ("journal"), cases(k, 3));
%! end

%!test
%! % With an output requested kivinit still reaches the library and assigns nothing.
%! kivsim ("reset");
%! try
%!   x = kivinit (1, 4);
%! catch
%! end
%! assert (exist ("x", "var"), 0);
%! assert (kivsim ("journal"), {"Kiv_Init(1, 4)"});

%!test
%! for result = [0, -1, 2147483647, -2147483648]
%!   kivsim ("reset");
%!   kivsim ("result", "Kiv_Clear", result);
%!   r = kivclose ("a", {1}, [1 2; 3 4]);
%!   assert (r, result);
%!   assert (class (r), "double");
%!   assert (kivsim ("journal"), {"Kiv_Clear()"});
%! end
%! kivsim ("result", "Kiv_Clear", -1);
%! kivclose ();
%! assert (ans, -1);

%!test
%! cases = {3.7, "Reset_Status(3)"; -0.5, "Reset_Status(0)"; 2^31, "Reset_Status(-2147483648)"; NaN, "Reset_Status(-2147483648)"};
%! for k = 1:rows (cases)
%!   kivsim ("reset");
%!   kivreset (cases{k, 1});
%!   assert (kivsim ("journal"), cases(k, 2));
%! end
%! cases = {3.7, "Check(3)"; -1, "Check(-1)"; 2^32 + 0.5, "Check(4294967296)"; NaN, "Check(-9223372036854775808)"};
%! for k = 1:rows (cases)
%!   kivsim ("reset");
%!   kivrun (cases{k, 1});
%!   assert (kivsim ("journal"), cases(k, 2));
%! end

%!test
%! kivsim ("reset");
%! payload = typecast (uint64 (0x7ff8000000000abc), "double");
%! values = [1, -0, payload, Inf, 5e-324, 6, 7];
%! for i = 0:6
%!   kivsim ("status", i, values(i + 1));
%! end
%! s = QMStat ();
%! assert (size (s), [7 1]);
%! assert (typecast (s, "uint64"), typecast (values(:), "uint64"));
%! assert (QMStat (0), 1);
%! assert (QMStat (6.99), 7);
%! assert (QMStat (-0.5), 1);
%! assert (QMStat (2.9), payload);
%! assert (typecast (QMStat (2), "uint64"), uint64 (0x7ff8000000000abc));
%! assert (QMStat (3, 100), Inf);
%! kivsim ("status", 6, 42);
%! assert (QMStat ()(7), 42);
%! assert (kivsim_probe ("count"), 0);

%!test
%! % An index outside 0 ... 6 gives no output and no error.
%! for index = {7, -1, NaN, Inf, -Inf, 2^31}
%!   clear v;
%!   try
%!     v = QMStat (index{1});
%!   catch
%!   end
%!   assert (exist ("v", "var"), 0);
%!   QMStat (index{1});
%! end

%!test
%! % Every gateway binds the one KivControl of the process: what one MEX
%! % file sets there, another one sees.
%! kivsim ("reset");
%! kivinit (1, 5);
%! assert (size (kivgettrace ()), [1024 5]);
%! assert (size (kivgetlevel ()), [3 1]);
%! kivreset (0);
%! kivsim ("status", 0, 17);
%! assert (QMStat (0), 17);
%! assert (kivclose (), 0);

%!test
%! % An error Octave raises inside its own API (mxGetScalar of an empty or
%! % cell input) reaches the script as Octave's own, not as one of ours,
%! % and nothing further happens; kivsetwindow reads every input before it
%! % allocates its buffer, so it holds nothing when the error leaves.
%! kivsim ("reset");
%! err = kiv_error (@() kivreset ([]));
%! assert (isempty (strfind (err.identifier, "kiv:")));
%! assert (isempty (strfind (err.message, "failed")));
%! err = kiv_error (@() kivsetwindow (1, 1:5, {1}, 1, 1));
%! assert (isempty (strfind (err.identifier, "kiv:")));
%! assert (kivsim_probe ("count"), 0);

%!test
%! % A C++ exception thrown by the library reaches the script as a MATLAB error.
%! cases = {1, "kiv:kivclose:outOfMemory"; 2, "kiv:kivclose:internal"; 3, "kiv:kivclose:internal"};
%! for k = 1:rows (cases)
%!   kivsim ("reset");
%!   kivsim_probe ("fault", cases{k, 1});
%!   err = kiv_error (@() kivclose ());
%!   assert (err.identifier, cases{k, 2});
%!   assert (kivsim ("journal"), {"Kiv_Clear()"});
%! end
%! kivsim_probe ("fault", 2);
%! err = kiv_error (@() kivsetwindow (1, 1:5, 0, 1, 1));
%! assert (err.identifier, "kiv:kivsetwindow:internal");
%! assert (! isempty (strfind (err.message, "simulated board fault")));
%! assert (kivclose (), -1);

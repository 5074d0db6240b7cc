% kivgettrace and kivgetlevel, loaded by Octave.
1;

%!test
%! kivsim ("reset");
%! kivsim ("channels", 4);
%! kivsim_probe ("fill", 100);
%! t = kivgettrace ("ignored", {1}, int8 (3));
%! assert (size (t), [1024 4]);
%! assert (isreal (t) && isa (t, "double"));
%! assert (t(:)', 100 + (0:4095));
%! l = kivgetlevel ();
%! assert (l, [100; 101]);
%! assert (kivsim ("journal"), {"get_Rawtrace(area)"; "get_Level(area)"});

%!test
%! % The shape follows nChans at every call; no output requested still stores one.
%! kivsim ("reset");
%! kivsim ("channels", 3);
%! assert (size (kivgettrace ()), [1024 3]);
%! kivsim ("channels", 7);
%! kivgettrace ();
%! assert (size (ans), [1024 7]);
%! kivgetlevel ();
%! assert (size (ans), [5 1]);

%!test
%! kivsim ("reset");
%! kivsim ("channels", 0);
%! assert (size (kivgettrace ()), [1024 0]);
%! kivsim ("channels", 2);
%! assert (size (kivgetlevel ()), [0 1]);
%! assert (kivsim ("journal"), {"get_Rawtrace(area)"; "get_Level(area)"});

%!test
%! % A channel count too small for the area is refused before the library is called.
%! cases = {@kivgettrace, -1, "kiv:kivgettrace:negativeChannels";
%!          @kivgettrace, -2^31, "kiv:kivgettrace:negativeChannels";
%!          @kivgetlevel, 1, "kiv:kivgetlevel:tooFewChannels";
%!          @kivgetlevel, -2^31, "kiv:kivgetlevel:tooFewChannels"};
%! for k = 1:rows (cases)
%!   kivsim ("reset");
%!   kivsim ("channels", cases{k, 2});
%!   err = kiv_error (cases{k, 1});
%!   assert (err.identifier, cases{k, 3});
%!   assert (! isempty (strfind (err.message, sprintf ("%d", cases{k, 2}))));
%!   % Octave names the function once; the message does not repeat it.
%!   name = func2str (cases{k, 1});
%!   assert (strncmp (err.message, [name ": "], numel (name) + 2), err.message);
%!   assert (isempty (strfind (err.message(numel (name) + 3:end), name)), err.message);
%!   assert (kivsim_probe ("count"), 0);
%! end

%!test
%! % A trace too large to make ends the call with Octave's own error, not
%! % one of ours, before the library is called.
%! kivsim ("reset");
%! kivsim ("channels", 2^31 - 1);
%! err = kiv_error (@() kivgettrace ());
%! assert (isempty (strfind (err.identifier, "kiv:")), err.identifier);
%! assert (isempty (strfind (err.message, "ran out of memory")), err.message);
%! assert (isempty (strfind (err.message, "failed:")), err.message);
%! assert (kivsim_probe ("count"), 0);

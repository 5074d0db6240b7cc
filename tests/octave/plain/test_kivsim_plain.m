% kivsim beside a KivControl that lacks the simulated board's interface, as
% a lab's real library does: every command is refused with
% kiv:kivsim:notSimulated, and Octave carries on.
1;

%!test
%! folder = fileparts (which ("kivsim"));
%! expected = ["kivsim: only the simulated board can be driven; the KivControl in use is " ...
%!             folder "/libKivControl.so"];
%! calls = {{"reset"}, {"gaze", 3, -2}, {"gaze", [0 0 0; 100 1 1]}, {"gaze", "default"}, ...
%!          {"cursor", 1, 1}, {"cursor", "default"}, {"time"}, {"advance", 10}, ...
%!          {"result", "DO_Word", -1}, {"noise", "missing"}, {"channels", 8}, ...
%!          {"status", 0, 1}, {"usemouse", 1}, {"journal"}, {"clear"}, {"outputs"}, ...
%!          {"replay", "off"}, {"replayed"}, {"gaze"}, {"status", 9, 1}};
%! for k = 1:numel (calls)
%!   err = kiv_error (@() kivsim (calls{k}{:}));
%!   assert (err.identifier, "kiv:kivsim:notSimulated");
%!   assert (err.message, expected);
%! end
%! err = kiv_error (@() kivsim ("bogus"));
%! assert (err.identifier, "kiv:kivsim:unknownCommand");
%! % Octave carries on, and kivsim answers the same way again.
%! assert (1 + 1, 2);
%! err = kiv_error (@() kivsim ("reset"));
%! assert (err.identifier, "kiv:kivsim:notSimulated");

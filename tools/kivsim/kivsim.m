%KIVSIM Drive the simulated board from a script.
%   KIVSIM(COMMAND, ...) sets or reads the state of the simulated board
%   (libKivControl in the MEX folder, the same instance that every gateway
%   uses), so that experiment code can be run and checked without the rig. It works with the simulated board only: with a real
%   KivControl in place, every command raises kiv:kivsim:notSimulated and
%   nothing reaches the board. With the kivtrace proxy in front of the
%   simulated board (kivsetup('trace', 'on')), it drives the board behind
%   the proxy, on Windows as on Linux.
%
%   KIVSIM('reset')              power-on state: board closed, clock 0,
%                                journal empty, every override and script cleared,
%                                a replay ended and its report cleared.
%   KIVSIM('gaze', X, Y)         the eye rests at (X, Y) degrees from now on.
%   KIVSIM('gaze', PATH)         PATH is N x 3, rows [t x y], t in ms of the
%                                board clock, increasing: the eye moves through
%                                these points, linearly between rows; it rests
%                                at the first point before the first t and at
%                                the last point after the last t.
%   KIVSIM('gaze', 'default')    back to the built-in gaze cycle.
%   KIVSIM('cursor', ...)        the same three forms for the cursor of mouse mode.
%   T = KIVSIM('time')           the board clock in ms.
%   KIVSIM('advance', MS)        moves the clock on by MS ms (a whole number
%                                >= 0), as if time passed between calls.
%   KIVSIM('result', OP, R)      the next call of operation OP returns R, once.
%                                OP is the KivControl name: 'Kiv_Clear',
%                                'DO_Word', 'DO_Bit', 'Anaout' (R a whole
%                                number), 'ShiftOffset', 'SetZero' (R four
%                                values, as single) or 'get_Noise' (R two values).
%   KIVSIM('noise', 'missing')   the next get_Noise returns no pair.
%   KIVSIM('channels', N)        sets nChans, a whole number in the 32-bit range.
%   KIVSIM('status', I, V)       sets Status(I), I from 0 to 6 as in QMStat(I);
%                                V any double, NaN and Inf included.
%   KIVSIM('usemouse', V)        sets Usemouse, a whole number 0 ... 255.
%   CALLS = KIVSIM('journal')    the KivControl calls since the last reset or
%                                clear, oldest first, as a column cell of char,
%                                e.g. 'DO_Bit(0, 1)', 'Pulse(2, 50)' (the newest
%                                1024 are kept).
%   KIVSIM('clear')              empties the journal.
%   OUT = KIVSIM('outputs')      a struct: word (the 16 output lines as a
%                                double), analog (volts), log (a column cell
%                                of the newest 16 output events).
%   KIVSIM('replay', LOG)        the board answers from a recorded session:
%                                LOG is what kivtrace('read', FILE) returns.
%   KIVSIM('replay', FILE)       the same, reading the kivtrace log FILE (a
%                                file named off is given as './off'); FILE
%                                alone, not the earlier parts its header
%                                names: to replay a session of several
%                                files give kivtrace('read', FILE). A FILE
%                                whose header names an earlier part gives
%                                the warning kiv:kivsim:laterPart, saying
%                                so. It also warns in two cases, each
%                                saying how many
%                                bytes: kiv:kivtrace:lostBytes when bytes at
%                                the end could not be read (a last line cut
%                                by a crash, or lines after zero bytes that
%                                start no part), left out;
%                                kiv:kivtrace:zeroTail when zero bytes end
%                                the file (a killed process's log, or one
%                                still written), the replay holding every
%                                call before them. A LOG struct never warns.
%   KIVSIM('replay', LOG, 'stop') and KIVSIM('replay', FILE, 'stop'): the
%                                first call that differs from the recording
%                                raises the error kiv:kivsim:diverged, from
%                                the function the script called, so the
%                                script stops at that line. Its message
%                                gives the call's place in the session, its
%                                time in the recorded session (s since it
%                                began), the recorded call and the call
%                                made. After it the replay goes on as
%                                without 'stop'. Without 'stop' the first
%                                difference gives the warning
%                                kiv:kivsim:diverged, with the same message,
%                                once.
%   KIVSIM('replay', 'off')      ends the replay; so does KIVSIM('reset'),
%                                while kivinit does not.
%   R = KIVSIM('replayed')       what the replay on (or the last one) did, a
%                                struct: calls (calls replayed), remaining
%                                (calls of the recording not reached),
%                                diverged (true once a call differed from the
%                                recording), first (for the first difference:
%                                index, its place in the session from 1,
%                                time, the recorded call's time in seconds
%                                since the session began (past the
%                                recording's end its last call's; NaN for a
%                                LOG without calls.time), and recorded and
%                                made, the two calls as the journal writes
%                                them, recorded '' past the recording's
%                                end; [] when none) and ended
%                                (true once an operation was called more
%                                often than the recording holds).
%                                KIVSIM('reset') clears it too: calls 0,
%                                remaining 0, diverged and ended false,
%                                first [], as before any replay.
%
%   Replay: the k-th call of each operation returns the k-th recorded result
%   of that operation and writes its recorded values, bit for bit (position,
%   levels, raw block, noise pair or none, offset record); a call that threw
%   throws (kiv:<function>:internal). nChans, Status and Usemouse take the
%   values the recording shows at that call's return, so QMStat, the trace's
%   shape and kivgetposition's choice of eye or cursor are as they were.
%   Operations that only command the board (outputs, windows, noise on or
%   off, resets) do their own work and return their recorded result. Each
%   call is compared with the recording's next call, operation and
%   arguments; after a difference each operation is still answered from its
%   own recorded calls. One called more often than the recording holds is
%   simulated again.
%
%   Time: the board clock counts ms. Each kivgetposition or kivgetcursorpos
%   moves it on by 10 ms and each kivgettrace by 1024 ms; kivinit sets it
%   to 0; nothing else moves it but KIVSIM('advance'). A gaze path is read
%   against that clock, so a script polling every 10 ms sees the path at
%   10, 20, 30 ... ms. Scripts last until 'default' or 'reset'; kivinit
%   keeps them. The clock ends at 2^63 - 1025 ms: reads there leave it at
%   its end, and an advance past it is refused (kiv:kivsim:outOfRange).
%
%   Example:
%     kivsim('reset');
%     kivsim('gaze', [0 0 0; 200 0 0; 240 8 0]);  % fixate, then a saccade to (8, 0)
%     kivinit(0, 4);
%     p = kivgetposition();                       % [0; 0] at 10 ms
%     calls = kivsim('journal');                  % {'Kiv_Init(0, 4)'; 'get_Eye(area)'}
%
%   Errors: kiv:kivsim:<reason>, the message naming the command and what it
%   expected: noCommand, unknownCommand, argumentCount, outputCount,
%   notScalar, notFinite, outOfRange, notVector, badPath, badWord,
%   unknownOperation, outOfMemory, notSimulated, noKivControl; for 'replay'
%   notLog (a LOG that is no struct kivtrace('read') returns, or one that
%   does not hold together), format (a log of another format version), and
%   for a file the reasons of kivtrace('read'): notALog, cannotOpen, empty,
%   damaged, blocks, tooLarge. A refused LOG or file leaves the replay on,
%   if any, as it was.
%
%   One identifier for each condition, in kivsim and kivtrace alike:
%     kiv:kivsim:diverged     a call differs from the recording (an error
%                             with 'stop', else a warning, once).
%     kiv:kivtrace:lostBytes  bytes at a log's end could not be read
%                             (warning).
%     kiv:kivtrace:zeroTail   zero bytes end a log (warning).
%     kiv:kivsim:laterPart    a log FILE given to 'replay' is a later part
%                             of a session, replayed alone (warning).
%
%   See also kivinit, kivgetposition, kivrun, QMStat, demo_trial.

%KIVTRACE Log every call that reaches KivControl (the kivtrace proxy).
%
%   kivtrace is not a function: it is a KivControl library of its own, in
%   the folder trace/ beside these functions, that passes every call to
%   the lab's real KivControl and writes each one to a plain-text log.
%   The functions themselves do not change and log nothing.
%
%   Putting it in place, in the folder of the functions (the one added to
%   the path), with MATLAB or Octave closed:
%     1. Rename the real library: libKivControl.so to libKivControl-real.so
%        (Windows: KivControl.dll to KivControl-real.dll).
%     2. Copy trace/libKivControl.so (Windows: trace\KivControl.dll) into
%        the folder.
%     3. Start MATLAB or Octave and run the script as usual.
%   To stop logging, delete the copied proxy and rename the real library
%   back. Without the real library beside it the proxy does not load, and
%   the first function called fails as if KivControl were missing.
%
%   Where the log goes: the file named by the environment variable
%   KIVTRACE_LOG when it is set (new lines are appended to it); otherwise
%   a new file kivtrace-<yyyymmdd>-<hhmmss>-<process id>.log in the user's
%   temporary folder: on Linux TMPDIR, else TEMP, else /tmp; on Windows
%   the folder tempdir names. Nothing prints its name; in MATLAB or Octave
%   look for the newest kivtrace-*.log in tempdir, e.g.
%     dir (fullfile (tempdir, "kivtrace-*.log"))
%   Set KIVTRACE_LOG before MATLAB or Octave starts (or before the first
%   call of any of these functions): the log opens when KivControl loads.
%
%   What it holds: a header (the date and time it opened, the path of the
%   real library, the process id, the variables at that time), then one
%   line per call, e.g.
%          158  Kiv_Init(0, 4) -> 0  [18.835 us]  | nChans 4
%         2562  get_Eye(area) -> 0  [1.162 us]  = [1.1715728752538097 0]
%   the microseconds since the log opened, the call with its arguments
%   exactly as the library received them, its result, how long the real
%   library took, what it wrote into the caller's area (every double
%   exactly) and the variables it changed. A line is the system's as soon
%   as it is stored, so a crash loses at most the call in flight. After
%   clear all the log goes on: in the same file with KIVTRACE_LOG, else in
%   a new one whose header names the previous one.
%
%   Size: the log and its blocks file (the raw samples of kivgettrace, in
%   the log's name with .blocks added) stop at 1000 MB together (10^6
%   bytes each) with a last line saying so; the environment variable
%   KIVTRACE_LIMIT_MB sets another limit. Calls go on whether or not they
%   are logged, also when the log cannot be opened.
%
%   Cost: a fraction of a microsecond per call.
%
%   See also kivinit, Contents.

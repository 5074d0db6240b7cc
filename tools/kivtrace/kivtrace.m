%KIVTRACE Log every call that reaches KivControl, and read the logs back.
%
%   LOG = kivtrace('read', FILE) reads the log FILE into a struct, with
%   the earlier parts of its session that its header names.
%   LOG = kivtrace('read', FILE, 'part') reads the file FILE alone.
%   LOG = kivtrace('read') reads your newest session in tempdir.
%   S = kivtrace('summary', LOG) prints and returns the calls' figures.
%   kivtrace('plot', LOG) draws the durations and intervals of the calls;
%   kivtrace('plot', LOG, PNG_FILE) saves that figure as a PNG file.
%   kivtrace('text', LOG, FILE) writes the calls as lines of text to FILE;
%   kivtrace('text', LOG) prints them.
%   LOG may also be a file name in 'summary', 'plot' and 'text': it is read
%   first.
%   S = kivtrace('status') says whether calls are being recorded, and where.
%   kivtrace with no inputs prints the same in one or two lines.
%
%   The log is written by the kivtrace proxy, described first; the
%   commands follow.
%
%   THE PROXY
%
%   The proxy is a KivControl library of its own, in the folder trace/ of
%   the platform bundles (beside the MATLAB functions there), that passes
%   every call to the lab's real KivControl and writes each one to a
%   plain-text log. The functions themselves do not change and log
%   nothing. The Octave package does not build the proxy: take it from
%   the trace/ folder of the Linux Octave bundle.
%
%   Putting it in place, in a new session, in the folder of the functions
%   (the one added to the path), before calling any of them:
%     kivsetup('trace', 'on')
%   renames the real library libKivControl.so to libKivControl-real.so
%   (Windows: KivControl.dll to KivControl-real.dll) and copies
%   trace/libKivControl.so (Windows: trace\KivControl.dll) in its place;
%   kivsetup('trace', 'off') takes the proxy away again (help kivsetup).
%   By hand, with MATLAB or Octave closed, the same is the rename and the
%   copy. Without the real library beside it the proxy does not load, and
%   the first function called fails as if KivControl were missing.
%
%   Where the log goes: the file named by the environment variable
%   KIVTRACE_LOG when it is set (appended to); otherwise
%   kivtrace-<yyyymmdd>-<hhmmss>-<process id>.log in the user's temporary
%   folder: on Linux TMPDIR, else TEMP, else /tmp; on Windows the folder
%   tempdir names. One MATLAB or Octave session keeps one log: after
%   clear all or clear mex the proxy loads again and goes on in the same
%   file; a new default log starts only in a new session, or when the log
%   is full (its header then names the one before). A KIVTRACE_LOG that
%   cannot be the log is refused for a default log, whose header names the
%   refused file and why: its folder is missing, it is no regular file,
%   another process is writing it (a second session given the same file),
%   or it lies where a lost connection or a full disk would stop MATLAB
%   at a write into the mapped file (Windows: a network, removable or
%   compressed drive; Linux: NFS, SMB, FUSE and the like). Memory (tmpfs)
%   is fine.
%   As it opens the log the proxy prints one line to the standard error
%   of MATLAB or Octave (the terminal it was started from) saying where
%   it logs and why a KIVTRACE_LOG was refused; kivtrace (below) says the
%   same from within. Set KIVTRACE_LOG before MATLAB or Octave starts (or
%   before the first call of any of these functions, or before clear all):
%   the log opens when KivControl loads.
%
%   What it holds (format 3, binary; docs/kivtrace-log.md): a header (the
%   date and time it opened, the path of the real library, the process
%   id, the clock), then one record per call: the operation with its
%   arguments exactly as the library received them, its result, when it
%   started and how long the real library took, what it wrote into the
%   caller's area, whether the real library made the call itself, and the
%   variables nChans, Status and Usemouse where they changed. The raw
%   blocks of get_Rawtrace go to a second file beside the log, its name
%   with .blocks added. Each record is stored whole as the call returns,
%   its block before it, so a crash or a kill loses at most the call in
%   flight. Times are the processor's cycle counter (where it runs at a
%   constant rate) calibrated against the system's monotonic clock every
%   second: microseconds since the log opened, to within one. A child of
%   the process (fork) leaves the log alone; its own calls, if any, go to
%   a default log of its own. kivtrace('read') below reads it all back,
%   kivtrace('text') writes it as lines of text.
%
%   Size: by default the log goes on until its disk would keep less than
%   10 % of its size or 2 GB free, whichever is more (a lab's day of
%   recording fits where the disk does); the environment variable
%   KIVTRACE_LIMIT_MB sets a fixed limit on the log and its blocks file
%   together (10^6 bytes a MB). A log that stops says why in its last
%   record and in kivtrace('status'). Calls go on whether or not they are
%   logged, also when the log cannot be opened.
%
%   Cost: some 200 instructions a call, a few tens of nanoseconds; a raw
%   block costs a copy of it. No call waits for the disk: a thread of the
%   log's own, at normal priority whatever MATLAB's, readies the file
%   ahead.
%
%   READING A LOG: LOG = kivtrace('read', FILE)
%
%   A struct laid out in columns, so that an hour of calls at 1 kHz fits
%   in memory and plots at once:
%     LOG.format      the format of the log's first part: 3, or 2 for a
%                     log of an earlier version (both read into the same
%                     struct).
%     LOG.header      date, library, process, file (the last file
%                     read), blocks (its blocks file of the raw traces),
%                     previous (the file of the part before the first one
%                     read, '' for none), parts, files (the files read,
%                     in the session's order), clock (the monotonic clock
%                     in ns when the first part opened, NaN when the log
%                     does not say).
%     LOG.names       1 x 18 cell of the KivControl operation names.
%     LOG.calls       one row per call, N x 1 columns: time (s since the
%                     session's first part opened), operation (its index in names), result
%                     (NaN for get_Noise, ShiftOffset, SetZero and a call
%                     that threw), duration (s), threw (logical), inner
%                     (logical: a call the real library made itself,
%                     inside a call or as it loaded; kivsim's replay
%                     passes over them; false in format 2).
%     LOG.<name>      for each operation called, e.g. LOG.get_Eye: call
%                     (its rows in calls), arguments (one row per call;
%                     for Set_Window an n x 5 cell {count, windows, shape,
%                     scalex, scaley}), values (what the call wrote: n x 2
%                     for positions and the noise pair, NaN NaN and
%                     LOG.get_Noise.none true where there was none; n x 4
%                     for offset records; a cell column for get_Level and
%                     get_Rawtrace, each cell as the function returns it).
%     LOG.variables   one row per change of nChans, Status or Usemouse:
%                     call (0 for the values when the log opened), name
%                     and value (cells).
%     LOG.lost        bytes that could not be read.
%   For example, the eye positions over time:
%     LOG = kivtrace('read');
%     plot(LOG.calls.time(LOG.get_Eye.call), LOG.get_Eye.values)
%   A damaged or cut last line is skipped with the warning
%   kiv:kivtrace:lostBytes, the zero bytes that end a log still open or
%   the log of a process that was killed with kiv:kivtrace:zeroTail; each
%   says how many bytes. A log still being written is read as it was up to
%   a moment: lines that a read meets past zero bytes were stored while it
%   read (or past a hole a crash left), and are counted as lost too.
%
%   A session whose log went on in a new file (after clear all without
%   KIVTRACE_LOG, say) is read whole: each file's header names the file
%   of the part before it (looked for by its name in the same folder), and
%   kivtrace('read', FILE) reads those first, then FILE, into one LOG: the
%   calls in order, their times from the first part's opening, each
%   operation's call and the variables' call counted in the joined calls
%   (a later file's values at its opening at the last call before it). A
%   part that is missing, or of another process, gives the warning
%   kiv:kivtrace:missingPart, and the LOG holds what follows it. With
%   'part' the file FILE is read alone.
%
%   kivtrace('read') with no file reads your newest kivtrace-*.log in
%   tempdir, with its earlier parts, and prints the files it read. Logs of
%   other users in a shared temporary folder are passed over: in Octave
%   those another user owns, in MATLAB (which cannot tell a file's owner)
%   those you cannot read, as every default log is readable by its owner
%   alone. The file KIVTRACE_LOG names is not looked for. Reading a file
%   named, it prints the files when it joined more than one.
%
%   A part of a log that is damaged, or whose header a killed process
%   never finished, is passed over up to the next part, counted as lost.
%   A read that takes more than 2 s prints how far it is every 2 s.
%
%   S = kivtrace('summary', LOG)
%
%   Prints, for each operation called, the number of calls, the median,
%   99th percentile and longest duration; for each operation called 10
%   times or more also its rate (calls per second) and the intervals
%   between its calls: median, 99th percentile, longest, and when the
%   longest began (s since the log opened). S has a field for each
%   operation called, with count, duration_median, duration_p99,
%   duration_longest (s), rate (1/s), interval_median, interval_p99,
%   interval_longest, interval_longest_at (s; NaN for an operation called
%   fewer than 10 times). The 99th percentile is the value that 99 % of
%   the calls do not exceed (nearest rank). Calls that the real library
%   made itself (LOG.calls.inner true, where the log tells) are left out
%   here and in 'plot': they are not the script's.
%
%   kivtrace('plot', LOG) and kivtrace('plot', LOG, PNG_FILE)
%
%   A figure with a row for each operation called 10 times or more: on
%   the left the durations of its calls over the session's time, on the
%   right the intervals between them (the first call has none). Each is
%   drawn per stretch of the session (up to 300 stretches): the median
%   (blue), the 99th percentile (orange) and the longest (grey) of the
%   calls in it, so a million calls draw as quickly as a thousand and a
%   single stall still shows. Above each panel, the whole session's
%   median, 99th and 99.9th percentiles and longest (nearest rank, as in
%   'summary'); durations in microseconds, intervals in milliseconds. A
%   panel's scale is logarithmic where its values span more than a
%   decade. With a file name, which must end in .png, the figure is saved
%   as a PNG file and not shown.
%
%   Long work, reading aside: a plot that takes more than 2 s prints a
%   line of where it is about every 2 s, starting with "kivtrace: ";
%   nothing when it is quick.
%
%   kivtrace('text', LOG, FILE) and kivtrace('text', LOG)
%
%   Writes the calls of LOG as lines of text into FILE (FILE '-', or no
%   FILE, prints them), one line per call as a text viewer shows them:
%          158  Kiv_Init(0, 4) -> 0  [18.835 us]  | nChans 4
%         2562  get_Eye(area) -> 0  [0.412 us]  = [0.1 -2.5]
%   the microseconds since the log opened, the call with its arguments as
%   the library received them, its result (exception when it threw), how
%   long the real library took, what the call wrote into the caller's
%   area (a raw block as "block OFFSET 1024xN", where a blocks file of the
%   blocks one after the other holds it), the variables that changed, and
%   "(inner)" for a call the real library made itself.
%   "# at open" lines give the variables as each part of the log opened.
%   The text is a log of format 2: kivtrace('read') reads it back to the
%   same values (times to the microsecond, durations to the nanosecond),
%   the raw blocks from the blocks file it names, at the places given.
%
%   S = kivtrace('status') and kivtrace
%
%   Asks the KivControl that the functions have loaded in this session.
%   Behind the proxy:
%     S.recording  true while calls are logged.
%     S.library    the real library behind the proxy.
%     S.log        the log's file.
%     S.calls      calls logged in the log's current part.
%     S.bytes      bytes of the log and its blocks file together.
%     S.limit      the bytes they may reach (KIVTRACE_LIMIT_MB, else as
%                  the disk's free space allows now).
%     S.stopped    why logging stopped, '' while it goes on.
%     S.refused    why the file KIVTRACE_LOG names is not the log (it
%                  cannot be opened, another process writes it, or it is
%                  on a network, removable or compressed drive), '' if not.
%     S.proxy      true: the kivtrace proxy is in front of the library.
%     S.loaded     true: a KivControl is loaded in this session.
%     S.simulated  true: the library (behind the proxy or not) is the
%                  simulated board.
%   Without the proxy S.recording is false and S.library names the
%   library the functions use; before any function has run, the one
%   beside them that the first will load (S.loaded false). Nothing is
%   loaded or opened to answer. kivtrace with no inputs prints S as one or
%   two lines, e.g.
%     kivtrace: recording, 1523 calls (0.2 MB of 1000.0 MB) in /tmp/kivtrace-20260105-101500-4242.log
%       real library: /home/lab/kiv/libKivControl-real.so
%   When the proxy opens its log it also prints one line to the process's
%   standard error (the terminal MATLAB or Octave was started from) saying
%   where it logs, and why a KIVTRACE_LOG was refused.
%
%   Errors, each kiv:kivtrace:<reason>:
%     unknownCommand  the command is not read, summary, plot, text or status.
%     notFileName     FILE or PNG_FILE is not a file name, as text.
%     noLog           kivtrace('read') found no kivtrace-*.log in tempdir.
%     cannotOpen      FILE cannot be opened (it does not exist, say).
%     empty           FILE is empty.
%     notALog         FILE is no kivtrace log.
%     format          FILE is a log of another format (format 1, say,
%                     from an older proxy).
%     damaged         a line other than the last cannot be read.
%     blocks          the blocks file of the raw traces is missing or
%                     too short, or the log names one in another folder.
%     tooLarge        FILE holds more calls or variable changes than one
%                     column holds (2^31 - 1).
%     unknownOption   read is given something else than 'part' after
%                     FILE.
%     notPng          PNG_FILE does not end in .png.
%     cannotWrite     PNG_FILE, or the FILE of 'text', cannot be written
%                     (its folder does not exist, say).
%     notLog          LOG is no struct that kivtrace('read') returned.
%     tooManyInputs   more inputs than the command takes.
%   Every message starts with "kivtrace: ".
%
%   Warnings, and the identifiers kivtrace and kivsim share (one for
%   each condition):
%     kiv:kivtrace:lostBytes    bytes at a log's end could not be read.
%     kiv:kivtrace:zeroTail     zero bytes end a log.
%     kiv:kivtrace:missingPart  an earlier part of the session is not there.
%     kiv:kivsim:diverged       a replayed call differs from the recording
%                               (kivsim's 'replay').
%
%   See also kivinit, kivsim, Contents.

function varargout = kivtrace(command, varargin)
if nargin == 0
  status = kivtrace_status({}, nargout == 0);
  if nargout > 0
    varargout{1} = status;
  end
  return
end
commands = {'read', 'summary', 'plot', 'text', 'status'};
if ~(ischar(command) && size(command, 1) <= 1) && ~(isa(command, 'string') && numel(command) == 1)
  command = '';
end
switch char(command)
  case 'read'
    varargout{1} = kivtrace_log(varargin{:});
  case 'summary'
    summary = kivtrace_summary(varargin{:});
    if nargout > 0
      varargout{1} = summary;
    end
  case 'plot'
    kivtrace_plot(varargin{:});
  case 'text'
    log = kivtrace_given(varargin, 2);
    file = '-';
    if numel(varargin) == 2
      file = kivtrace_file_name(varargin{2}, 'The text file');
    end
    kivtrace_text(log, file);
  case 'status'
    status = kivtrace_status(varargin, nargout == 0);
    if nargout > 0
      varargout{1} = status;
    end
  otherwise
    error('kiv:kivtrace:unknownCommand', 'kivtrace: the command must be one of: %s.', strjoin(commands, ', '));
end
end

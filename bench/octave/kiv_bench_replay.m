function kiv_bench_replay (rounds, seconds, hour_log)
  % KIV_BENCH_REPLAY (ROUNDS, SECONDS, HOUR_LOG) prints two Markdown tables:
  %   - for each call of kiv_bench_cases that reaches the library, its time
  %     on the simulated board while a replay answers it (a recording of
  %     that very call, so that every call is compared and answered) and
  %     without a replay, timed loops of about SECONDS, ROUNDS rounds in a
  %     random order, the median of the rounds' differences;
  %   - kivsim('replay', LOG) of the one-hour log HOUR_LOG, read beforehand
  %     with kivtrace('read'): the time to load it and the memory the
  %     replay holds (the process's resident size after it, less before),
  %     against the log's size (the log and its blocks file): the larger of
%     the resident size's growth on loading and its drop on ending it.
  % Run it in a fresh octave-cli with the Octave MEX folder on the path.
  load_hour (hour_log);
  printf ("\n");
  per_call (rounds, seconds);
end

function per_call (rounds, seconds)
  windows = [0 0 2 2 1; 8 0 2 2 2]';
  % label, the operation it calls, its arguments as the library gets them, values written
  % (a raw block is 1024 x nChans, and kivinit (0, 4) makes nChans 4)
  calls = {
    "kivinit",         "Kiv_Init",       [0 4],    []
    "kivclose",        "Kiv_Clear",      [],       []
    "kivreset",        "Reset_Status",   0,        []
    "kivrun",          "Check",          1000,     []
    "kivgettrace",     "get_Rawtrace",   [],       {reshape((1:4096)' / 7, 1024, 4)}
    "kivgetlevel",     "get_Level",      [],       {[0.1; 0.2]}
    "kivgetposition",  "get_Eye",        [],       [0.1 0.2]
    "kivgetcursorpos", "get_Cursor_Pos", [],       [0.1 0.2]
    "kivusemouse",     "Use_Mouse",      0,        [0.1 0.2]
    "kivoffset",       "ShiftOffset",    [0 0],    [0 0 0.1 0.2]
    "kivzero",         "SetZero",        [],       [0 0 0.1 0.2]
    "kivsetwindow",    "Set_Window",     {2, windows(:)', 1, 1, 1}, []
    "kivsetnoise",     "set_Noise",      0,        []
    "kivgetnoise",     "get_Noise",      [],       [0 0.05]
    "kivword",         "DO_Word",        5,        []
    "kivbit",          "DO_Bit",         [3 1],    []
    "kivpulse",        "Pulse",          [3 10],   []
    "kivanalogout",    "Anaout",         0.5,      []
  };
  cases = kiv_bench_cases ();
  printf ("| call | without replay (µs) | replayed (µs) | replayed − without (µs) | middle half of the rounds (µs) |\n");
  printf ("|---|---:|---:|---:|---:|\n");
  worst = -Inf;
  for c = 1:rows (calls)
    [label, operation, arguments, values] = calls{c, :};
    row = find (strcmp (cases(:, 1), label));
    [~, gateway, takes, inputs] = cases{row, :};
    kivsim ("reset");
    kivsim ("replay", "off");
    single = kiv_bench_loop (gateway, takes, 2000, inputs, "kivinit");
    n = max (1000, ceil (seconds / single));
    log = recording (operation, arguments, values, n);
    time_one = @(k) timed (k, log, gateway, takes, n, inputs);
    times = kiv_bench_rounds (time_one, 2, rounds) * 1e6;
    difference = times(:, 2) - times(:, 1);
    quartiles = quantile (difference, [0.25 0.75]);
    worst = max (worst, median (difference));
    printf ("| %s | %.2f | %.2f | %.3f | %.3f … %.3f |\n", label, median (times(:, 1)), median (times(:, 2)), ...
            median (difference), quartiles);
  end
  kivsim ("replay", "off");
  printf ("\nLargest median difference: %.3f µs per call. (QMStat reads Status and calls no operation.)\n", worst);
end

% One timed loop: k = 1 without a replay, k = 2 answered by `log`, which
% holds kivinit's Kiv_Init and then n calls of the operation.
function t = timed (k, log, gateway, takes, n, inputs)
  kivsim ("reset");
  if k == 2
    kivsim ("replay", log);
  end
  t = kiv_bench_loop (gateway, takes, n, inputs, "kivinit");
  if k == 2
    report = kivsim ("replayed");
    if report.diverged || report.ended
      error ("kiv_bench_replay: %s was not replayed call for call", gateway);
    end
  end
end

% A LOG of Kiv_Init(0, 4) and n calls of `operation`, as kivtrace('read') lays it out.
function log = recording (operation, arguments, values, n)
  names = {"Kiv_Init", "Kiv_Clear", "Reset_Status", "Check", "get_Rawtrace", "get_Level", ...
           "Set_Window", "set_Noise", "get_Noise", "ShiftOffset", "SetZero", "Use_Mouse", ...
           "get_Cursor_Pos", "get_Eye", "DO_Word", "DO_Bit", "Pulse", "Anaout"};
  number = find (strcmp (names, operation));
  total = n + 1;
  log.format = 2;
  log.names = names;
  operations = [1; repmat(number, n, 1)];
  results = zeros (total, 1);
  if any (strcmp (operation, {"get_Noise", "ShiftOffset", "SetZero"}))
    results(2:end) = NaN;
  end
  log.calls = struct ("time", (1:total)' * 1e-3, "operation", operations, "result", results, ...
                      "duration", zeros (total, 1), "threw", false (total, 1));
  rows = (2:total)';
  if number == 1
    rows = (1:total)';
  else
    log.Kiv_Init = struct ("call", 1, "arguments", [0 4], "values", zeros (1, 0));
  end
  m = numel (rows);
  if iscell (arguments)
    given = repmat (arguments, m, 1);
  else
    given = repmat (arguments, m, 1);
    if isempty (arguments)
      given = zeros (m, 0);
    end
  end
  if iscell (values)
    kept = repmat (values, m, 1);
  elseif isempty (values)
    kept = zeros (m, 0);
  else
    kept = repmat (values, m, 1);
  end
  log.(operation) = struct ("call", rows, "arguments", {given}, "values", {kept});
  if strcmp (operation, "get_Noise")
    log.(operation).none = false (m, 1);
  end
  log.variables = struct ("call", [0; 1], "name", {{"nChans"; "nChans"}}, "value", {{0; 4}});
end

function load_hour (file)
  bytes = kiv_bench_file_size (file) + kiv_bench_file_size ([file ".blocks"]);
  LOG = kivtrace ("read", file);
  calls = numel (LOG.calls.operation);
  kivsim ("reset");
  before = kiv_bench_status_kib ("VmRSS");
  started = tic;
  kivsim ("replay", LOG);
  loading = toc (started);
  loaded = kiv_bench_status_kib ("VmRSS");
  report = kivsim ("replayed");
  kivsim ("reset");
  % What the replay holds: the resident size's growth on loading, or what
  % ending it gives back, or the bytes of what it keeps, whichever is the
  % largest (the allocator may reuse memory that the read freed).
  held = max ([(loaded - before) * 1024, (loaded - kiv_bench_status_kib ("VmRSS")) * 1024, kept_bytes(LOG)]);
  printf ("| Calls | Log and blocks file | kivsim('replay', LOG) | per million calls | Memory the replay holds | held / log size |\n");
  printf ("|---:|---:|---:|---:|---:|---:|\n");
  printf ("| %d | %.1f MB | %.3f s | %.3f s | %.0f MB | %.2f |\n", calls, bytes / 1e6, loading, ...
          loading / calls * 1e6, held / 1e6, held / bytes);
  if report.remaining ~= calls
    error ("kiv_bench_replay: the replay holds %d calls, not %d", report.remaining, calls);
  end
end

% The bytes the board keeps of a recording: per call its operation, result
% and whether it threw (10), per call of each operation its row (8) and its
% arguments and values (8 each), per change of a variable its row and
% seven values (64).
function bytes = kept_bytes (LOG)
  bytes = 10 * numel (LOG.calls.operation) + 64 * numel (LOG.variables.call);
  for name = LOG.names
    if isfield (LOG, name{1})
      entry = LOG.(name{1});
      bytes += 8 * (numel (entry.call) + doubles (entry.arguments) + doubles (entry.values));
    end
  end
end

function n = doubles (column)
  if iscell (column)
    n = sum (cellfun (@numel, column(:)));
  else
    n = numel (column);
  end
end

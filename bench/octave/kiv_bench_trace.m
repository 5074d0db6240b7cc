function kiv_bench_trace (rounds, seconds)
  % kiv_bench_trace (ROUNDS, SECONDS): the time per call, in this Octave,
  % of kivgettrace (g_kivgettrace, a copy of it) against its ideal
  % (i_kivgettrace: Octave makes the 1024 x nChans matrix and get_Rawtrace
  % fills it, no frame in between) for nChans 2 ... 256. Timed as
  % kiv_bench_calls times, two loops a round in a fresh random order.
  if (nargin < 1)
    rounds = 31;
  endif
  if (nargin < 2)
    seconds = 0.05;
  endif
  rand ("seed", 7);
  names = {"g_kivgettrace", "i_kivgettrace"};

  printf ("Trace block in Octave %s: kivgettrace against the host's matrix filled by get_Rawtrace, no frame\n", OCTAVE_VERSION);
  printf ("(%d rounds of loops of about %g s, median; ratios are medians of the rounds' ratios)\n\n", rounds, seconds);
  printf ("| nChans | kivgettrace (us) | ideal (us) | ratio | middle half of the rounds | goal (<= 1.05) |\n");
  printf ("|---:|---:|---:|---:|---:|---|\n");
  worst = 0;
  for channels = 2 .^ (1:8)
    each = max (cellfun (@(name) time_loop (name, 5, channels), names));
    n = max (5, ceil (seconds / each));
    times = kiv_bench_rounds (@(k) time_loop (names{k}, n, channels), 2, rounds);
    ratio = times(:, 1) ./ times(:, 2);
    spread = quantile (ratio, [0.25 0.75]);
    worst = max (worst, median (ratio));
    verdict = "met";
    if (median (ratio) > 1.05)
      verdict = "MISSED";
    endif
    printf ("| %d | %.1f | %.1f | %.3f | %.3f - %.3f | %s |\n", channels, median (times(:, 1)) * 1e6, ...
            median (times(:, 2)) * 1e6, median (ratio), spread(1), spread(2), verdict);
    fflush (stdout);
  endfor
  verdict = "met";
  if (worst > 1.05)
    verdict = "MISSED";
  endif
  printf ("\nGoal: within 5 %% at every size: worst ratio %.3f, %s.\n", worst, verdict);
endfunction

% Seconds per call of n calls of `name`, from a freshly opened board set to `channels`.
function t = time_loop (name, n, channels)
  g_kivinit (0, 4);
  kiv_bench_channels (channels);
  call = str2func (name);
  tic;
  for k = 1:n
    r = call ();
  endfor
  t = toc / n;
endfunction

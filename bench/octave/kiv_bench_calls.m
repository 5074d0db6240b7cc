function kiv_bench_calls (rounds, seconds)
  % kiv_bench_calls (ROUNDS, SECONDS): the time per call, in this Octave,
  % of each gateway (g_<gateway>, a copy of it) against its ideal
  % (i_<gateway>: the same host calls and library call without the frame)
  % and against an empty MEX function (e_<gateway>), all three in one
  % folder, which must be on the path. Each is timed over a loop of calls
  % lasting about SECONDS; in each round the three loops of a gateway run
  % one after the other in a fresh random order, each after the same
  % kivinit (0, 4), so drift hits all three alike. Prints a table of
  % medians over ROUNDS rounds. The calls are those of cases.h.
  if (nargin < 1)
    rounds = 31;
  endif
  if (nargin < 2)
    seconds = 0.05;
  endif

  cases = kiv_bench_cases ();
  rand ("seed", 7);

  printf ("Per-call time in Octave %s: each gateway against its ideal and an empty MEX function\n", OCTAVE_VERSION);
  printf ("(%d rounds of loops of about %g s, median; ratios are medians of the rounds' ratios)\n\n", rounds, seconds);
  printf ("| call | empty (us) | ideal (us) | gateway (us) | gateway / ideal | middle half of the rounds | gateway - ideal (ns) | goal (<= 1.05) |\n");
  printf ("|---|---:|---:|---:|---:|---:|---:|---|\n");
  worst = 0;
  for c = 1:rows (cases)
    [label, gateway, takes, inputs] = cases{c, :};
    loops = {["e_" gateway], false; ["i_" gateway], takes; ["g_" gateway], takes};
    time_loop = @(k, n) kiv_bench_loop (loops{k, 1}, loops{k, 2}, n, inputs, "g_kivinit");
    % Calls per loop: about `seconds` of the slowest of the three.
    each = max (arrayfun (@(k) time_loop (k, 200), 1:3));
    n = max (10, ceil (seconds / each));
    times = kiv_bench_rounds (@(k) time_loop (k, n), 3, rounds);
    ratio = times(:, 3) ./ times(:, 2);
    spread = quantile (ratio, [0.25 0.75]);
    worst = max (worst, median (ratio));
    printf ("| %s | %.2f | %.2f | %.2f | %.3f | %.3f - %.3f | %.0f | %s |\n", label, ...
            median (times(:, 1)) * 1e6, median (times(:, 2)) * 1e6, median (times(:, 3)) * 1e6, ...
            median (ratio), spread(1), spread(2), median (times(:, 3) - times(:, 2)) * 1e9, ...
            ifelse_text (median (ratio) <= 1.05, "met", "MISSED"));
    fflush (stdout);
  endfor
  printf ("\nGoal: every gateway within 5 %% of its ideal: worst ratio %.3f, %s.\n", worst, ...
          ifelse_text (worst <= 1.05, "met", "MISSED"));
endfunction

function text = ifelse_text (condition, yes, no)
  if (condition)
    text = yes;
  else
    text = no;
  endif
endfunction

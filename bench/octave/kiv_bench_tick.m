function kiv_bench_tick (ticks, out, ready, go, cores, slot)
  % kiv_bench_tick (TICKS, OUT, READY, GO, CORES, SLOT): a lab's 1 kHz loop
  % in this Octave, by whichever KivControl the gateways on the path bind
  % (the board, or kivtrace in front of it). Each tick is a pause of 1 ms,
  % so that the caches are cold as in a lab's loop, and then one
  % kivgetposition timed alone with kiv_bench_clock (the monotonic clock
  % in ns). Every tenth tick times two clock reads with nothing between
  % instead: the floor that every timed tick includes.
  %
  % After 500 ticks untimed (a warm-up that leaves Octave's paths and the
  % log as in a running loop), it creates the file READY and waits for the
  % file GO, so that two processes compared side by side time the same
  % stretch of the machine's life. From GO on, the process moves between
  % the two CORES (kiv_bench_core) every SLOT seconds, starting on
  % CORES(1); the other side, given them the other way round, is always on
  % the other core, so that what each core goes through falls on both
  % sides alike. The three ticks after a move are not timed: the first
  % ticks on a core whose caches hold nothing of the process would be a
  % cost of the benchmark's moves, not of the loop.
  %
  % Writes one line per timed tick to the file OUT: 1 for a call or 0 for
  % the floor, the time in ns, and the core it ran on.
  kivinit (0, 4);
  kiv_bench_core (cores(1));
  for k = 1:500
    pause (0.001);
    position = kivgetposition ();
  endfor
  fclose (fopen (ready, "w"));
  while (! exist (go, "file"))
    pause (0.001);
  endwhile

  times = zeros (ticks, 1);
  called = mod (1:ticks, 10)' != 0;
  on = zeros (ticks, 1);
  here = 1;
  settling = 0;
  t1 = kiv_bench_clock ();
  next_move = t1 + slot * 1e9;
  k = 1;
  while (k <= ticks)
    pause (0.001);
    if (called(k))
      t0 = kiv_bench_clock ();
      position = kivgetposition ();
      t1 = kiv_bench_clock ();
    else
      t0 = kiv_bench_clock ();
      t1 = kiv_bench_clock ();
    endif
    if (settling > 0)
      settling--;
    else
      times(k) = t1 - t0;
      on(k) = cores(here);
      k++;
    endif
    if (t1 >= next_move)
      here = 3 - here;
      kiv_bench_core (cores(here));
      next_move += slot * 1e9;
      settling = 3;
    endif
  endwhile
  kivclose ();
  fid = fopen (out, "w");
  fprintf (fid, "%d %.0f %d\n", [called'; times'; on']);
  fclose (fid);
endfunction

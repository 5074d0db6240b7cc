function kiv_bench_proxy_table (folder, rounds)
  % kiv_bench_proxy_table (FOLDER, ROUNDS): the table of the kivtrace
  % benchmark from the files FOLDER/<kind>-<round>.txt that
  % kiv_bench_proxy_round wrote, kind direct (the simulated board as
  % KivControl), traced (the proxy before it, logging) and unlogged (the
  % proxy, its log unable to open). Medians over the rounds; the added time
  % is the median of the rounds' differences. Goal: at most 0.3 us added.
  goal = 0.3e-6;
  kinds = {"direct", "traced", "unlogged"};
  for k = 1:numel (kinds)
    for r = 1:rounds
      fid = fopen (sprintf ("%s/%s-%d.txt", folder, kinds{k}, r));
      columns = textscan (fid, "%s %f");
      fclose (fid);
      labels = columns{1};
      times(:, r, k) = columns{2};
    endfor
  endfor
  printf ("Per-call time in Octave %s: the gateways with the simulated board as KivControl (direct),\n", OCTAVE_VERSION);
  printf ("and with kivtrace in its place, logging (traced) or with no log (unlogged)\n");
  printf ("(%d rounds, each kind in its own octave-cli process, in a fresh random order per round; medians)\n\n", rounds);
  printf ("| call | direct (us) | traced (us) | added by the proxy, logging (us) | middle half of the rounds | unlogged (us) | added, no log (us) | goal (<= 0.3 us added) |\n");
  printf ("|---|---:|---:|---:|---:|---:|---:|---|\n");
  worst = 0;
  for c = 1:numel (labels)
    direct = times(c, :, 1);
    added = times(c, :, 2) - direct;
    bare = times(c, :, 3) - direct;
    spread = quantile (added, [0.25 0.75]);
    worst = max (worst, median (added));
    verdict = "met";
    if (median (added) > goal)
      verdict = "MISSED";
    endif
    printf ("| %s | %.2f | %.2f | %.2f | %.2f - %.2f | %.2f | %.2f | %s |\n", labels{c}, median (direct) * 1e6, ...
            median (times(c, :, 2)) * 1e6, median (added) * 1e6, spread(1) * 1e6, spread(2) * 1e6, ...
            median (times(c, :, 3)) * 1e6, median (bare) * 1e6, verdict);
  endfor
  verdict = "met";
  if (worst > goal)
    verdict = "MISSED";
  endif
  printf ("\nGoal: at most 0.3 us added per call, logging: worst %.2f us, %s.\n", worst * 1e6, verdict);
endfunction

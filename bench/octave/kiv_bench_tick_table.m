function kiv_bench_tick_table (folder, rounds)
  % kiv_bench_tick_table (FOLDER, ROUNDS): the table of bench/tick.sh from
  % the files FOLDER/direct-R.txt and FOLDER/traced-R.txt: per round and
  % over all ticks, the median and the 99th percentile of a tick's call,
  % directly and through kivtrace, and what kivtrace adds to each.
  printf ("| round | ticks | directly p50 (us) | through kivtrace p50 | added | directly p99 | through kivtrace p99 | added |\n");
  printf ("|---|---:|---:|---:|---:|---:|---:|---:|\n");
  all = {[], []};
  for r = 1:rounds
    t = {read_times(sprintf ("%s/direct-%d.txt", folder, r)), read_times(sprintf ("%s/traced-%d.txt", folder, r))};
    row (sprintf ("%d", r), t);
    all = {[all{1}; t{1}], [all{2}; t{2}]};
  endfor
  added = row ("all", all);
  verdict = "met";
  if (any (added > 1))
    verdict = "MISSED";
  endif
  printf ("\nGoal: at most 1 us added per tick at p50 and p99: %+.1f and %+.1f us, %s.\n", added(1), added(2), verdict);
endfunction

function added = row (label, t)
  p = [quantile(t{1}, [0.5 0.99]); quantile(t{2}, [0.5 0.99])];
  added = p(2, :) - p(1, :);
  printf ("| %s | %d | %.1f | %.1f | %+.1f | %.1f | %.1f | %+.1f |\n", label, numel (t{1}), p(1, 1), p(2, 1), ...
          added(1), p(1, 2), p(2, 2), added(2));
endfunction

function t = read_times (file)
  fid = fopen (file, "r");
  t = fscanf (fid, "%f");
  fclose (fid);
endfunction

function kiv_bench_tick_table (folder, rounds)
  % kiv_bench_tick_table (FOLDER, ROUNDS): the tables of bench/tick.sh from
  % the files FOLDER/direct-R.txt and FOLDER/traced-R.txt that
  % kiv_bench_tick wrote, and FOLDER/cores.txt (round, the direct side's
  % first core, the traced side's). Per round, over all ticks and over
  % those on each core: the 50th, 99th
  % and 99.9th percentiles of a tick's call, directly and through kivtrace,
  % and what kivtrace adds to each; the median of the rounds' differences,
  % and how they spread, with a 95 % interval of that median (from the
  % order statistics, which assumes nothing of the rounds' distribution).
  % The same for the floor (two clock reads with nothing between), where
  % the two sides run the same code: what it shows as added is the
  % benchmark's own error, and whatever kivtrace's presence costs the rest
  % of the process. Goal: at most 1 us added at the 50th and the 99th
  % percentile, judged by that interval: met if it lies at or under 1 us,
  % missed if it lies over, not settled if it holds 1 us.
  goal = 1;
  levels = [0.5 0.99 0.999];
  cores = dlmread (fullfile (folder, "cores.txt"));
  calls = {[], []};
  floors = {[], []};
  for r = 1:rounds
    [calls{r, 1}, floors{r, 1}] = read_ticks (sprintf ("%s/direct-%d.txt", folder, r));
    [calls{r, 2}, floors{r, 2}] = read_ticks (sprintf ("%s/traced-%d.txt", folder, r));
  endfor

  printf ("A tick's kivgetposition, between two reads of the monotonic clock (us)\n\n");
  printf ("| round | first cores, direct / traced | calls | directly p50 | p99 | p99.9 | through kivtrace p50 | p99 | p99.9 | added p50 | p99 | p99.9 |\n");
  printf ("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  added = zeros (rounds, 3);
  floor_added = zeros (rounds, 3);
  for r = 1:rounds
    added(r, :) = row (sprintf ("%d", r), sprintf ("%d / %d", cores(r, 2), cores(r, 3)), ticks_of (calls(r, :)), levels);
    floor_added(r, :) = (percentiles (ticks_of (floors(r, :)), levels) * [-1; 1])';
  endfor
  all_calls = {vertcat(calls{:, 1}), vertcat(calls{:, 2})};
  pooled = row ("all", "", ticks_of (all_calls), levels);
  for core = unique (all_calls{1}(:, 2))'
    row (sprintf ("on core %d", core), "", ticks_of (all_calls, core), levels);
  endfor
  floor_all = percentiles (ticks_of ({vertcat(floors{:, 1}), vertcat(floors{:, 2})}), levels);

  printf ("\nWhat kivtrace adds (us), and what the floor (two clock reads with nothing between, every tenth tick,\n");
  printf ("the same code on both sides) shows as added: the benchmark's own error, and what kivtrace's presence\n");
  printf ("costs the rest of the process\n\n");
  printf ("| | added p50 | p99 | p99.9 | the floor's p50 | p99 | p99.9 |\n");
  printf ("|---|---:|---:|---:|---:|---:|---:|\n");
  q = quantile (added, [0.25 0.5 0.75]);
  f = quantile (floor_added, [0.25 0.5 0.75]);
  [low, high] = median_interval (added);
  [floor_low, floor_high] = median_interval (floor_added);
  printf ("| median of the rounds' differences |%s%s\n", cells ("%+.2f", q(2, :)), cells ("%+.2f", f(2, :)));
  printf ("| its 95 %% interval |%s%s\n", cells ("%+.2f … %+.2f", [low; high]), cells ("%+.2f … %+.2f", [floor_low; floor_high]));
  printf ("| middle half of the rounds |%s%s\n", cells ("%+.2f … %+.2f", q([1 3], :)), cells ("%+.2f … %+.2f", f([1 3], :)));
  printf ("| all the rounds |%s%s\n", cells ("%+.2f … %+.2f", [min(added); max(added)]), ...
          cells ("%+.2f … %+.2f", [min(floor_added); max(floor_added)]));
  printf ("| all ticks together |%s%s\n", cells ("%+.2f", pooled), cells ("%+.2f", floor_all * [-1; 1]));
  printf ("\nThe floor itself, all ticks: directly %.2f / %.2f / %.2f us, the traced side %.2f / %.2f / %.2f us (p50 / p99 / p99.9).\n", ...
          floor_all(:, 1), floor_all(:, 2));

  middle = q(2, :);
  if (all (high(1:2) <= goal))
    verdict = "met";
  elseif (any (low(1:2) > goal))
    verdict = "MISSED";
  else
    verdict = "not settled by this run (the interval holds 1 us)";
  endif
  printf ("\nGoal: at most 1 us added per tick at p50 and p99, the median of the %d rounds' differences: ", rounds);
  printf ("%+.2f us (%+.2f … %+.2f) and %+.2f us (%+.2f … %+.2f): %s. (p99.9: %+.2f us.)\n", middle(1), low(1), ...
          high(1), middle(2), low(2), high(2), verdict, middle(3));
endfunction

% The percentiles of either side's ticks in us, a column per side.
function p = percentiles (t, levels)
  p = [quantile(t{1}(:), levels(:)), quantile(t{2}(:), levels(:))] / 1e3;
endfunction

% One row of the round table: the percentiles of either side, and the
% traced side's less the direct side's.
function added = row (label, cores, t, levels)
  p = percentiles (t, levels);
  added = (p * [-1; 1])';
  printf ("| %s | %s | %d |%s%s%s\n", label, cores, numel (t{1}), cells ("%.2f", p(:, 1)'), cells ("%.2f", p(:, 2)'), ...
          cells ("%+.2f", added));
endfunction

% A 95 % interval of the median of each column of d: the k-th smallest
% and k-th largest values, k the largest count with P(Bin(n, 1/2) < k) at
% most 2.5 % (none, -Inf ... Inf, for fewer than 6 rounds).
function [low, high] = median_interval (d)
  n = rows (d);
  i = 0:n;
  below = cumsum (exp (gammaln (n + 1) - gammaln (i + 1) - gammaln (n - i + 1) - n * log (2)));
  k = find (below <= 0.025, 1, "last");
  if (isempty (k))
    low = -Inf (1, columns (d));
    high = Inf (1, columns (d));
    return;
  endif
  sorted = sort (d);
  low = sorted(k, :);
  high = sorted(n - k + 1, :);
endfunction

% Table cells of the columns of `values`, each printed with `format`.
function text = cells (format, values)
  text = sprintf ([" " format " |"], values);
endfunction

% Either side's times of `ticks` ([ns core] rows), those on `core` alone if given.
function times = ticks_of (ticks, core)
  times = cell (1, 2);
  for side = 1:2
    keep = true (rows (ticks{side}), 1);
    if (nargin > 1)
      keep = ticks{side}(:, 2) == core;
    endif
    times{side} = ticks{side}(keep, 1);
  endfor
endfunction

% The calls' and the floor's ticks of one file, [ns core] rows.
function [calls, floor] = read_ticks (file)
  fid = fopen (file, "r");
  ticks = fscanf (fid, "%f", [3 Inf])';
  fclose (fid);
  calls = ticks(ticks(:, 1) == 1, 2:3);
  floor = ticks(ticks(:, 1) == 0, 2:3);
endfunction

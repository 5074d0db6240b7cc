function kiv_bench_plot (files, rounds, png)
  % For each log of FILES, ROUNDS rounds of kivtrace('read', FILE) then
  % kivtrace('plot', LOG, PNG) of what it read, in this Octave process;
  % prints one Markdown table: the log's size and calls, the median time
  % of a read and of a plot, and their ratio (the median of the rounds'
  % ratios). The plot's progress lines, if any, are counted, not shown.
  printf ('| Log | Calls | Read (median of %d) | Plot (median) | Plot / read | Progress lines |\n', rounds);
  printf ('|---|---|---|---|---|---|\n');
  for f = 1:numel (files)
    file = files{f};
    [read_s, plot_s] = deal (zeros (1, rounds));
    lines = 0;
    for r = 1:rounds
      started = tic;
      LOG = kivtrace ('read', file);
      read_s(r) = toc (started);
      started = tic;
      printed = evalc ('kivtrace (''plot'', LOG, png);');
      plot_s(r) = toc (started);
      lines = max (lines, numel (strfind (printed, 'kivtrace: plotting')));
      calls = numel (LOG.calls.time);
      clear LOG;
    end
    printf ('| %.1f MB | %d | %.2f s | %.2f s | %.2f | %d |\n', kiv_bench_file_size (file) / 1e6, calls, ...
            median (read_s), median (plot_s), median (plot_s ./ read_s), lines);
  end
end

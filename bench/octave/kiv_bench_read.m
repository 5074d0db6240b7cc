function kiv_bench_read (file, rounds)
  % Reads the kivtrace log FILE with kivtrace('read') ROUNDS times in this
  % Octave process and prints one Markdown table: the log's size, the
  % median time of a read and its rate in MB/s (10^6 bytes of the log per
  % second), and the memory the first read took: the growth of the
  % process's peak resident size (VmHWM) over its size before (VmRSS),
  % against the log's size. Run it in a fresh process, so that the first
  % read's peak is its own.
  log_bytes = kiv_bench_file_size (file);
  blocks_bytes = kiv_bench_file_size ([file '.blocks']);
  before = kiv_bench_status_kib ('VmRSS');
  seconds = zeros (1, rounds);
  for r = 1:rounds
    started = tic;
    LOG = kivtrace ('read', file);
    seconds(r) = toc (started);
    if r == 1
      peak = kiv_bench_status_kib ('VmHWM');
      calls = numel (LOG.calls.time);
    end
    clear LOG;
  end
  growth = (peak - before) * 1024;
  printf ('| Log | Blocks file | Calls | Read (median of %d) | Rate | Memory of the first read | Memory / log size |\n', rounds);
  printf ('|---|---|---|---|---|---|---|\n');
  printf ('| %.1f MB | %.1f MB | %d | %.2f s | %.0f MB/s | %.0f MB | %.2f |\n', log_bytes / 1e6, ...
          blocks_bytes / 1e6, calls, median (seconds), log_bytes / 1e6 / median (seconds), growth / 1e6, ...
          growth / log_bytes);
end

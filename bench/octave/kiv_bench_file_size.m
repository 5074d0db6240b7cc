function bytes = kiv_bench_file_size (file)
  % BYTES = kiv_bench_file_size (FILE): the size of FILE in bytes, 0 when there is none.
  found = dir (file);
  bytes = 0;
  if ! isempty (found)
    bytes = found.bytes;
  end
end

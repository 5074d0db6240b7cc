function kib = kiv_bench_status_kib (key)
  % KIB = kiv_bench_status_kib (KEY): a size of this process from
  % /proc/self/status (VmRSS, VmHWM, ...), in KiB.
  text = fileread ('/proc/self/status');
  kib = str2double (regexp (text, [key ':\s*(\d+)'], 'tokens', 'once'){1});
end

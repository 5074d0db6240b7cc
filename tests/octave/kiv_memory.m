function mb = kiv_memory (what)
  % This process's memory, from /proc/self: kiv_memory ("now") is the
  % resident size in MB, kiv_memory ("peak") the peak resident size since
  % the last kiv_memory ("reset"), which starts the kernel's peak again.
  mb = [];
  if (strcmp (what, "reset"))
    fid = fopen ("/proc/self/clear_refs", "w");
    fputs (fid, "5");
    fclose (fid);
    return;
  end
  field = struct ("now", "VmRSS", "peak", "VmHWM").(what);
  text = fileread ("/proc/self/status");
  mb = str2double (regexp (text, [field ":\\s*(\\d+)"], "tokens", "once"){1}) / 1024;
end

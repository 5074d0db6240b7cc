function kiv_bench_kivcheck (tools, folder)
  % Times kivcheck (file) on the crafted files of FOLDER (see
  % tests/octave/kiv_crafted_file.m), with the kivcheck of the folder TOOLS
  % alone on the path, and measures the memory each check adds: the peak
  % resident size of this process during the check less its resident size
  % before (kiv_memory, of tests/octave, resets the kernel's peak first).
  % Prints one table row per file: its size, seconds, MB, and the verdict.
  addpath (tools);
  files = dir (fullfile (folder, "*"));
  files = files(! [files.isdir]);
  kivcheck (fullfile (folder, "small.so"));   % parsed once before any timing
  printf ("| file | size (MB) | time (s) | memory (MB) | verdict |\n|---|---:|---:|---:|---|\n");
  for k = 1:numel (files)
    file = fullfile (folder, files(k).name);
    before = kiv_memory ("now");
    kiv_memory ("reset");
    tic;
    r = kivcheck (file);
    seconds = toc;
    added = kiv_memory ("peak") - before;
    verdict = "all names there";
    if (! isempty (r.problems))
      verdict = r.problems{1};
    end
    if (numel (verdict) > 100)
      verdict = [verdict(1:97) "..."];
    end
    printf ("| %s | %.1f | %.3f | %.1f | %s |\n", files(k).name, files(k).bytes / 2^20, seconds, added, verdict);
  end
end


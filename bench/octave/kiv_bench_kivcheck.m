function kiv_bench_kivcheck (tools, file, small)
  % Times kivcheck (FILE), with the kivcheck of the folder TOOLS alone on
  % the path, and measures the memory the check adds: the peak resident
  % size of this process during the check less its resident size before
  % (kiv_memory, of tests/octave, resets the kernel's peak first). A check
  % of the small library SMALL first has Octave parse kivcheck's code. Run
  % it in a fresh octave-cli for each file, so that no memory freed by an
  % earlier check of a large file hides what this one takes. Prints one
  % table row: the file, its size, seconds, MB, and the verdict.
  addpath (tools);
  report = kivcheck (small);
  before = kiv_memory ("now");
  kiv_memory ("reset");
  tic;
  report = kivcheck (file);
  seconds = toc;
  added = kiv_memory ("peak") - before;
  verdict = "all names there";
  if (! isempty (report.problems))
    verdict = report.problems{1};
  end
  if (numel (verdict) > 100)
    verdict = [verdict(1:97) "..."];
  end
  [~, base, ext] = fileparts (file);
  printf ("| %s | %.1f | %.3f | %.1f | %s |\n", [base ext], dir (file).bytes / 2^20, seconds, added, verdict);
end

function kiv_bench_proxy_round (seconds, out)
  % kiv_bench_proxy_round (SECONDS, OUT): one round of the kivtrace
  % benchmark in this Octave: the time per call of each call of
  % kiv_bench_cases, by the gateways on the path (whichever KivControl
  % they bind, direct or the proxy), each timed over a loop of about
  % SECONDS after kivinit (0, 4). Writes one line per call to the file OUT:
  % its label and the seconds per call.
  cases = kiv_bench_cases ();
  fid = fopen (out, "w");
  for c = 1:rows (cases)
    [label, gateway, takes, inputs] = cases{c, :};
    n = max (10, ceil (seconds / kiv_bench_loop (gateway, takes, 200, inputs, "kivinit")));
    fprintf (fid, "%s %.6e\n", label, kiv_bench_loop (gateway, takes, n, inputs, "kivinit"));
  endfor
  fclose (fid);
endfunction

function kiv_bench_tick (ticks, out)
  % kiv_bench_tick (TICKS, OUT): a lab's 1 kHz loop in this Octave: TICKS
  % ticks, each a pause of 1 ms and then one kivgetposition, timed alone
  % with tic and toc, by whichever KivControl the gateways on the path bind
  % (the board, or kivtrace in front of it). Writes the times, one a line
  % in microseconds, to the file OUT. (tic and toc count whole
  % microseconds.)
  kivinit (0, 4);
  for k = 1:100
    kivgetposition ();
  endfor
  times = zeros (ticks, 1);
  for k = 1:ticks
    pause (0.001);
    t = tic;
    kivgetposition ();
    times(k) = toc (t);
  endfor
  kivclose ();
  fid = fopen (out, "w");
  fprintf (fid, "%.1f\n", times * 1e6);
  fclose (fid);
endfunction

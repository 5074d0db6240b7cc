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
    text = loop_text (gateway, takes, numel (inputs));
    n = max (10, ceil (seconds / time_loop (text, 200, inputs)));
    fprintf (fid, "%s %.6e\n", label, time_loop (text, n, inputs));
  endfor
  fclose (fid);
endfunction

% The text of a loop of n calls of `name` with the inputs a1, a2, ...,
% keeping the output in r when `takes`; it sets t, the seconds per call.
function text = loop_text (name, takes, count)
  names = strjoin (arrayfun (@(i) sprintf ("a%d", i), 1:count, "UniformOutput", false), ", ");
  lhs = "";
  if (takes)
    lhs = "r = ";
  endif
  text = sprintf ("tic; for k = 1:n, %s%s(%s); end; t = toc / n;", lhs, name, names);
endfunction

% Seconds per call of one loop, from the board as kivinit (0, 4) leaves it.
function t = time_loop (text, n, inputs)
  for i = 1:numel (inputs)
    eval (sprintf ("a%d = inputs{%d};", i, i));
  endfor
  kivinit (0, 4);
  eval (text);
endfunction

function t = kiv_bench_loop (name, takes, n, inputs, init)
  % T = kiv_bench_loop (NAME, TAKES, N, INPUTS, INIT): seconds per call of
  % NAME (INPUTS{:}) over a loop of N calls, keeping the output when TAKES,
  % from the board as INIT (0, 4) leaves it (INIT names the kivinit to
  % call: kivinit itself or a copy such as g_kivinit). The loop is one
  % eval of plain calls with the inputs in variables, so it times the
  % calls and not the unpacking of a cell.
  for i = 1:numel (inputs)
    eval (sprintf ("a%d = inputs{%d};", i, i));
  endfor
  text = loop_text (name, takes, numel (inputs));
  feval (init, 0, 4);
  eval (text);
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

function times = kiv_bench_rounds (time_one, candidates, rounds)
  % times(r, k) = time_one (k) in round r. Each round runs the candidates
  % in a fresh random order, so drift and other tenants hit all alike.
  times = zeros (rounds, candidates);
  for r = 1:rounds
    for k = randperm (candidates)
      times(r, k) = time_one (k);
    endfor
  endfor
endfunction

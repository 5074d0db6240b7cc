function cases = kiv_bench_cases ()
  % cases = kiv_bench_cases (): the calls the Octave benchmarks time, those
  % of cases.h: one row per call, with its label, the gateway, whether the
  % call takes the output, and the inputs.
  windows = [0 0 2 2 1; 8 0 2 2 2]';
  cases = {
    % label, gateway, takes the output, inputs
    "kivinit",         "kivinit",         false, {0, 4}
    "kivclose",        "kivclose",        true,  {}
    "kivreset",        "kivreset",        false, {0}
    "kivrun",          "kivrun",          false, {1000}
    "QMStat",          "QMStat",          true,  {}
    "QMStat(3)",       "QMStat",          true,  {3}
    "kivgettrace",     "kivgettrace",     true,  {}
    "kivgetlevel",     "kivgetlevel",     true,  {}
    "kivgetposition",  "kivgetposition",  true,  {}
    "kivgetcursorpos", "kivgetcursorpos", true,  {}
    "kivusemouse",     "kivusemouse",     true,  {0}
    "kivoffset",       "kivoffset",       true,  {0, 0}
    "kivzero",         "kivzero",         true,  {}
    "kivsetwindow",    "kivsetwindow",    false, {2, windows, 1, 1, 1}
    "kivsetnoise",     "kivsetnoise",     false, {0}
    "kivgetnoise",     "kivgetnoise",     true,  {}
    "kivword",         "kivword",         true,  {5}
    "kivbit",          "kivbit",          true,  {3, 1}
    "kivpulse",        "kivpulse",        false, {3, 10}
    "kivanalogout",    "kivanalogout",    true,  {0.5}
  };
endfunction

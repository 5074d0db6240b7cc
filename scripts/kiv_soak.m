function status = kiv_soak (calls)
  % kiv_soak (calls): calls each of the nineteen gateways `calls` times
  % (default 1e6) against the simulated board, refused and wrong-count
  % calls mixed in, and samples the process's resident memory (VmRSS) as
  % it goes. Prints one line per gateway and a verdict; returns 0 when the
  % resident memory stayed flat after the warm-up and every call that
  % should have raised an error did, and no other did. Both the resident
  % set (VmRSS) and its anonymous part (RssAnon: the heap, what a leak
  % grows) are sampled; the verdict is on RssAnon, since VmRSS also moves
  % when the system drops or maps back file pages of Octave's libraries.
  % Needs the Octave flavour on the path (scripts/soak.sh); kivsim sets the board up.
  if (nargin < 1)
    calls = 1e6;
  end
  limit_kb = 4096;   % growth after the warm-up that still counts as flat
  samples = 10;      % RSS samples per gateway

  plan = soak_plan ();
  printf ("soak: %d gateways x %d calls\n", numel (plan), calls);

  % Warm-up: every form of every gateway a few hundred times, so that
  % Octave's own caches, the loaded MEX files and the allocator's pools
  % are in place before the baseline is taken.
  for g = 1:numel (plan)
    run_gateway (plan{g}, min (calls, 2000));
  end
  [baseline, baseline_rss] = rss_kb ();
  printf ("soak: after warm-up RssAnon %d kB, VmRSS %d kB\n", baseline, baseline_rss);
  printf ("%-16s %8s %8s %7s | %-26s | %s\n", "gateway", "calls", "errors", "seconds", ...
          "RssAnon kB: min max end", "VmRSS kB: min max end");

  peak = baseline;
  peak_rss = baseline_rss;
  series = cell (numel (plan), 1);
  ok = true;
  started = tic ();
  for g = 1:numel (plan)
    entry = plan{g};
    chunk = ceil (calls / samples);
    done = 0;
    errors = 0;
    expected = 0;
    lo = Inf;
    hi = 0;
    lo_rss = Inf;
    hi_rss = 0;
    gateway_started = tic ();
    series{g} = [];
    while (done < calls)
      n = min (chunk, calls - done);
      [e, x] = run_gateway (entry, n, done);
      errors += e;
      expected += x;
      done += n;
      [now_kb, now_rss] = rss_kb ();
      lo = min (lo, now_kb);
      hi = max (hi, now_kb);
      series{g}(end+1) = now_kb;
      lo_rss = min (lo_rss, now_rss);
      hi_rss = max (hi_rss, now_rss);
    end
    peak = max (peak, hi);
    peak_rss = max (peak_rss, hi_rss);
    printf ("%-16s %8d %8d %7.1f | %8d %8d %8d | %8d %8d %8d\n", func2str (entry.fn), done, errors, ...
            toc (gateway_started), lo, hi, now_kb, lo_rss, hi_rss, now_rss);
    if (errors != expected)
      printf ("soak: %s raised %d errors, expected %d\n", func2str (entry.fn), errors, expected);
      ok = false;
    end
  end
  printf ("soak: RssAnon kB after each tenth of each gateway's calls:\n");
  for g = 1:numel (plan)
    printf ("  %-16s %s\n", func2str (plan{g}.fn), sprintf (" %d", series{g}));
  end
  [final, final_rss] = rss_kb ();
  growth = peak - baseline;
  printf ("soak: %.0f s; RssAnon baseline %d kB, peak %d kB, end %d kB, growth %d kB (limit %d kB)\n",
          toc (started), baseline, peak, final, growth, limit_kb);
  printf ("soak: VmRSS baseline %d kB, peak %d kB, end %d kB\n", baseline_rss, peak_rss, final_rss);
  if (growth > limit_kb)
    ok = false;
  end
  if (ok)
    printf ("soak: memory flat, every error as expected\n");
  else
    printf ("soak: FAILED\n");
  end
  status = double (! ok);
end

function [anon, rss] = rss_kb ()
  % The anonymous resident memory and the whole resident set of this
  % process, in kB, from /proc/self/status.
  text = fileread ("/proc/self/status");
  anon = str2double (regexp (text, 'RssAnon:\s*(\d+)', "tokens", "once"){1});
  rss = str2double (regexp (text, 'VmRSS:\s*(\d+)', "tokens", "once"){1});
end

function [errors, expected] = run_gateway (entry, n, offset)
  % Calls one gateway n times, cycling through its forms by weight.
  % Returns the errors raised and the errors its forms call for.
  if (nargin < 3)
    offset = 0;
  end
  errors = 0;
  expected = 0;
  cycle = entry.cycle;
  forms = entry.forms;
  fn = entry.fn;
  count = numel (cycle);
  kivsim ("reset");
  kivinit (0, 4);
  for k = 1:n
    f = forms{cycle(mod (k + offset - 1, count) + 1)};
    if (! isempty (f.before))
      kivsim (f.before{:});
    end
    if (f.fails)
      expected += 1;
      try
        if (f.nout)
          r = fn (f.args{:});
        else
          fn (f.args{:});
        end
      catch
        errors += 1;
      end
    elseif (f.nout)
      r = fn (f.args{:});
    else
      fn (f.args{:});
    end
    if (! isempty (f.after))
      kivsim (f.after{:});
    end
  end
end

function f = form (weight, fails, nout, args, before, after)
  % One way of calling a gateway: how often in its cycle, whether it must
  % raise an error, how many outputs it asks for, its inputs, and probe
  % commands run before and after it.
  if (nargin < 5)
    before = {};
  end
  if (nargin < 6)
    after = {};
  end
  f = struct ("weight", weight, "fails", fails, "nout", nout, "before", {before}, "after", {after});
  f.args = args;
end

function plan = soak_plan ()
  w = reshape (1:10, 5, 2);
  nan_status = {"status", 3, NaN};
  restore = {"channels", 4};
  p = {
    @kivinit,        {form(8, false, 0, {0, 4}), form(1, true, 0, {1}), form(1, true, 0, {1, 2, 3})}
    @kivclose,       {form(9, false, 1, {}), form(1, false, 0, {"x", {1}, [1 2]})}
    @kivreset,       {form(8, false, 0, {1}), form(1, true, 0, {}), form(1, true, 0, {1, 2})}
    @kivrun,         {form(8, false, 0, {2^32 + 0.5}), form(1, true, 0, {}), form(1, true, 0, {1, 2})}
    @QMStat,         {form(5, false, 1, {}, nan_status), form(3, false, 1, {3}), ...
                      form(1, false, 0, {7}), form(1, true, 1, {NaN})}
    @kivgettrace,    {form(9, false, 1, {}), form(1, true, 1, {}, {"channels", -1}, restore)}
    @kivgetlevel,    {form(9, false, 1, {}), form(1, true, 1, {}, {"channels", 1}, restore)}
    @kivgetposition, {form(5, false, 1, {}), form(5, false, 1, {1, "a"}, {"usemouse", 255}, {"usemouse", 0})}
    @kivgetcursorpos,{form(10, false, 1, {})}
    @kivusemouse,    {form(8, false, 1, {1}), form(1, true, 1, {}), form(1, true, 0, {0, 1})}
    @kivoffset,      {form(8, false, 1, {0.1, -2}), form(1, true, 1, {1}), form(1, true, 0, {})}
    @kivzero,        {form(10, false, 1, {1, 2, 3})}
    @kivsetwindow,   {form(5, false, 0, {2, w, 1, 0.5, 2}), form(1, true, 0, {2, w, 1, 1}), ...
                      form(1, true, 0, {-1, w, 0, 1, 1}), form(1, true, 0, {NaN, w, 0, 1, 1}), ...
                      form(1, true, 0, {3, w, 0, 1, 1}), form(1, true, 0, {2, int32(w), 0, 1, 1}), ...
                      form(1, true, 0, {2, sparse(w), 0, 1, 1})}
    @kivsetnoise,    {form(8, false, 0, {1}), form(1, false, 0, {0}), form(1, true, 0, {})}
    @kivgetnoise,    {form(9, false, 1, {}), form(1, true, 1, {}, {"noise", "missing"})}
    @kivword,        {form(8, false, 1, {65537}), form(1, true, 1, {}), form(1, true, 0, {1, 2})}
    @kivbit,         {form(8, false, 1, {3, 1}), form(1, true, 1, {1}), form(1, true, 0, {})}
    @kivpulse,       {form(8, false, 0, {1, 10}), form(1, true, 0, {1}), form(1, true, 1, {1, 10})}
    @kivanalogout,   {form(8, false, 1, {2.5}), form(1, true, 1, {}), form(1, true, 0, {1, 2})}
  };
  plan = cell (rows (p), 1);
  for g = 1:rows (p)
    forms = p{g, 2};
    cycle = [];
    for k = 1:numel (forms)
      cycle = [cycle, repmat(k, 1, forms{k}.weight)];
    end
    plan{g} = struct ("fn", p{g, 1}, "forms", {forms}, "cycle", cycle);
  end
end

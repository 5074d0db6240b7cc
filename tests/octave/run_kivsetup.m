function [printed, changed, err] = run_kivsetup (bundle, varargin)
  % kivsetup (VARARGIN) of the copy of a release at BUNDLE, as a lab runs it
  % from there: BUNDLE is the current folder and first on the path for
  % the call, so that its kivsetup runs, and both are restored after.
  % printed: what it printed, not shown; changed: whether it changed the
  % path; err: the error it raised, or [] when it raised none.
  here = pwd ();
  saved = path ();
  cd (bundle);
  addpath (bundle);
  before = path ();
  printed = "";
  err = [];
  try
    printed = evalc ("kivsetup (varargin{:})");
  catch caught
    err = caught;
  end
  changed = ! strcmp (path (), before);
  cd (here);
  path (saved);
end

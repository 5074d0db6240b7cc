function r = kiv_check_folder (folder, varargin)
  % kivcheck (varargin) with FOLDER first on the path, the path restored after.
  old = path ();
  addpath (folder);
  unwind_protect
    r = kivcheck (varargin{:});
  unwind_protect_cleanup
    path (old);
  end_unwind_protect
end

function kiv_call_in (folder, name, varargin)
  % Calls NAME (VARARGIN) with FOLDER first on the path, the path restored after.
  old = path ();
  addpath (folder);
  unwind_protect
    feval (name, varargin{:});
  unwind_protect_cleanup
    path (old);
  end_unwind_protect
end

function [predicted, loaded, report] = kiv_loader_verdicts (folder, tool_folder, ld_library_path)
  % Runs a fresh octave-cli with LD_LIBRARY_PATH set to LD_LIBRARY_PATH and
  % FOLDER first on its path: kivcheck (from TOOL_FOLDER, last on the path)
  % predicts which gateways load, then each gateway is called once with no
  % input, which makes Octave's loader load it. PREDICTED and LOADED are
  % logical rows over the nineteen gateways; REPORT is kivcheck's report.
  % A fresh process matters: a process that has loaded one libKivControl.so
  % reuses it for every later MEX file that needs that name.
  out = [tempname() ".mat"];
  script = sprintf (["addpath ('%s', '-end'); addpath ('%s'); report = kivcheck (); " ...
                     "names = {report.gateways.name}; loaded = false (size (names)); " ...
                     "for k = 1:numel (names) " ...
                     "  try, feval (names{k}); loaded(k) = true; " ...
                     "  catch e, loaded(k) = isempty (strfind (e.message, 'failed to load')); end; " ...
                     "end; save ('-binary', '%s', 'report', 'loaded');"], ...
                    tool_folder, folder, out);
  command = sprintf ("LD_LIBRARY_PATH='%s' octave-cli --no-gui --norc --no-history --quiet --eval \"%s\" 2>&1", ...
                     ld_library_path, script);
  [status, text] = system (command);
  if (status != 0 || ! exist (out, "file"))
    error ("kiv_loader_verdicts: octave-cli failed (%d):\n%s", status, text);
  end
  saved = load (out);
  delete (out);
  report = saved.report;
  loaded = saved.loaded;
  predicted = [report.gateways.loads];
end

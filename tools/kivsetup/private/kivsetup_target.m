function target = kivsetup_target(gateways)
%KIVSETUP_TARGET The file a lab's library goes into for the MEX files in GATEWAYS.
%   That is the library beside them (libKivControl.so, or KivControl.dll
%   on Windows), unless it is the kivtrace proxy: then it is the library
%   behind the proxy, so that the proxy stays in front of the lab's
%   library and keeps logging.
name = kivsetup_library_name();
target = fullfile(gateways, name);
if ~kivcheck_isfile(target)
  return;
end
report = kivcheck(target);
if ~report.proxy
  return;
end
if ~isempty(report.real)
  target = report.real;
else
  [~, base, ext] = fileparts(name);
  target = fullfile(gateways, [base '-real' ext]);
end
end

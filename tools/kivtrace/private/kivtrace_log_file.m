function file = kivtrace_log_file(log)
%KIVTRACE_LOG_FILE The file a log struct was read from, '' when it says none.
file = '';
if isfield(log, 'header') && isfield(log.header, 'file')
  file = log.header.file;
end
end

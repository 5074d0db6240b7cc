function log = kivtrace_given(arguments, most)
% The LOG of 'summary', 'plot' and 'text', the first of their inputs (at most
% `most` of them): a struct kivtrace('read') returned, or the name of a
% log file, read now.
if numel(arguments) > most
  error('kiv:kivtrace:tooManyInputs', 'kivtrace: this command takes at most %d inputs after its name.', most);
end
if isempty(arguments)
  error('kiv:kivtrace:notLog', 'kivtrace: give the LOG that kivtrace(''read'', FILE) returns, or the name of a log file.');
end
log = arguments{1};
if ischar(log) || isa(log, 'string')
  log = kivtrace_log(log);
end
if ~isstruct(log) || ~isscalar(log) || ~all(isfield(log, {'format', 'names', 'calls'})) || ~any(isequal(log.format, 2) | isequal(log.format, 3)) || ...
    ~isstruct(log.calls) || ~all(isfield(log.calls, {'time', 'operation', 'duration'}))
  error('kiv:kivtrace:notLog', 'kivtrace: LOG must be what kivtrace(''read'', FILE) returns, or the name of a log file.');
end
end

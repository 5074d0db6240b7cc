function status = kivtrace_status(arguments, show)
% kivtrace('status') and kivtrace with no inputs: what the KivControl that
% the functions loaded says of itself (kivtrace_proxy_status, a MEX file
% beside this one). With `show` true it is also printed, in one or two
% lines.
if numel(arguments) > 0
  error('kiv:kivtrace:tooManyInputs', 'kivtrace: ''status'' takes no inputs after its name.');
end
status = kivtrace_proxy_status();
if show
  fprintf('%s', status_lines(status));
end
end

function text = status_lines(s)
board = '';
if s.simulated
  board = ' (the simulated board)';
end
if s.recording
  refused = '';
  if ~isempty(s.refused)
    refused = sprintf(' (%s)', s.refused);  % as the proxy's line on standard error says it
  end
  text = sprintf('kivtrace: recording, %d calls (%s of %s) in %s%s\n  real library: %s%s\n', s.calls, ...
                 megabytes(s.bytes), megabytes(s.limit), s.log, refused, s.library, board);
elseif s.proxy
  why = s.stopped;
  if isempty(why)
    why = s.refused;
  end
  if isempty(why)
    why = 'no log file could be opened';
  end
  text = sprintf('kivtrace: not recording (%s)\n  real library: %s%s\n', why, s.library, board);
elseif s.loaded
  text = sprintf('kivtrace: not recording: the functions use %s%s, not the kivtrace proxy\n', s.library, board);
elseif ~isempty(s.library)
  text = sprintf('kivtrace: not recording: no KivControl is loaded yet; the functions will load %s\n', s.library);
else
  text = sprintf('kivtrace: not recording: no KivControl is loaded, and none is beside the functions\n');
end
end

function text = megabytes(bytes)
text = sprintf('%.1f MB', bytes / 1e6);
end

function progress = kivtrace_progress(progress, varargin)
% Progress of a long piece of work, printed only once it has taken 2 s:
%   progress = kivtrace_progress('plotting LOG') starts it;
%   progress = kivtrace_progress(progress, FORMAT, ...) says where it is,
% a line at most every second and a half, so one comes at least every 2 s
% wherever the work reports often enough.
if ischar(progress)
  progress = struct('what', progress, 'started', tic, 'printed', -Inf);
  return;
end
elapsed = toc(progress.started);
if elapsed < 2 || elapsed - progress.printed < 1.5
  return;
end
fprintf('kivtrace: %s: %s (%.0f s)\n', progress.what, sprintf(varargin{:}), elapsed);
if exist('fflush', 'builtin') || exist('fflush', 'file')
  fflush(stdout);
end
progress.printed = elapsed;
end

function varargout = kivanalogout(varargin)
%KIVANALOGOUT Set the analog output.
%
%   result = kivanalogout(value)
%
%   Sets the analog output to VALUE through the control library's Anaout
%   and returns its result as a 1 x 1 double, a whole number from
%   -2147483648 to 2147483647, unchanged (the simulated board gives 0, or
%   -1 beyond +-10 V or for NaN, keeping the output as it was).
%
%   value  Read as a scalar, by mxGetScalar: of a full matrix the first
%       element counts, of a sparse one its first nonzero element (0 if it
%       has none). Rounded to the nearest single-precision value: 0.1
%       becomes 0.100000001490116..., 2^24 + 1 becomes 2^24, 1e39 becomes
%       Inf; NaN stays NaN.
%
%   Not refused, and left to the host: an empty full array, a cell or a
%   struct as VALUE. Octave raises its own error, such as "invalid
%   conversion from real matrix to real scalar" for [] or
%   "octave_base_value::double_value (): wrong type argument 'cell'";
%   MATLAB documents such inputs to mxGetScalar as unsupported.
%
%   The result is made even when no output is asked for (it goes to ans).
%   Not checked: the value; only the result tells.
%
%   Errors:
%     any input count but 1 (no identifier):
%     "One input argument required."
%     A failure inside the call raises kiv:kivanalogout:outOfMemory
%     ("KivControl ran out of memory.") or kiv:kivanalogout:internal.
%
%   Example:
%     result = kivanalogout(2.5);   % 2.5 V
%
%   See also kivword, kivbit.
kiv_not_loaded(mfilename);
end

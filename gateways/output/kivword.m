function varargout = kivword(varargin)
%KIVWORD Set the digital output word.
%
%   result = kivword(word)
%
%   Sets the 16 digital output lines to WORD through the control library's
%   DO_Word and returns its result as a 1 x 1 double, a whole number from
%   -2147483648 to 2147483647, unchanged (the simulated board gives 0).
%
%   word  Read as a scalar, by mxGetScalar: of a full matrix the first
%       element counts, of a sparse one its first nonzero element (0 if it
%       has none). The low 16 bits of the value truncated toward zero, so
%       -1 becomes 65535 and 65536 becomes 0; NaN becomes 0.
%
%   Not refused, and left to the host: an empty full array, a cell or a
%   struct as WORD. Octave raises its own error, such as "invalid
%   conversion from real matrix to real scalar" for [] or
%   "octave_base_value::double_value (): wrong type argument 'cell'";
%   MATLAB documents such inputs to mxGetScalar as unsupported.
%
%   The result is made even when no output is asked for (it goes to ans).
%   Not checked: the value; a word beyond 16 bits is cut silently.
%
%   Errors:
%     any input count but 1 (no identifier):
%     "One input argument required."
%     A failure inside the call raises kiv:kivword:outOfMemory
%     ("KivControl ran out of memory.") or kiv:kivword:internal.
%
%   Example:
%     result = kivword(5);   % lines 0 and 2 high, the others low
%
%   See also kivbit, kivpulse, kivanalogout.
kiv_not_loaded(mfilename);
end

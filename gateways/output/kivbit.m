function varargout = kivbit(varargin)
%KIVBIT Set one digital output bit.
%
%   result = kivbit(bit, value)
%
%   Sets digital output line BIT to VALUE through the control library's
%   DO_Bit and returns its result as a 1 x 1 double, a whole number from
%   -2147483648 to 2147483647, unchanged (the simulated board gives 0, or
%   -1 for a bit outside 0 ... 15, and sets the line for any nonzero value).
%
%   bit  Read as a scalar, by mxGetScalar: of a full matrix the first
%       element counts, of a sparse one its first nonzero element (0 if it
%       has none). Truncated toward zero; NaN and values outside the
%       32-bit range become -2147483648.
%   value  Read likewise. The low 16 bits of the value truncated toward
%       zero, so -1 becomes 65535 and 65536 becomes 0; NaN becomes 0.
%       It is not reduced to 0 or 1: 2 is passed as 2, 65536 as 0.
%
%   Not refused, and left to the host: an empty full array, a cell or a
%   struct as BIT or VALUE. Octave raises its own error, such as "invalid
%   conversion from real matrix to real scalar" for [] or
%   "octave_base_value::double_value (): wrong type argument 'cell'";
%   MATLAB documents such inputs to mxGetScalar as unsupported.
%
%   The result is made even when no output is asked for (it goes to ans).
%   Not checked: the bit number and the value; only the result tells.
%
%   Errors:
%     any input count but 2 (no identifier):
%     "Two input arguments required."
%     A failure inside the call raises kiv:kivbit:outOfMemory
%     ("KivControl ran out of memory.") or kiv:kivbit:internal.
%
%   Example:
%     result = kivbit(0, 1);   % line 0 high
%
%   See also kivword, kivpulse.
kiv_not_loaded(mfilename);
end

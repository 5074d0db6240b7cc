function varargout = kivusemouse(varargin)
%KIVUSEMOUSE Pass a mode to the control library's Use_Mouse; return its pair.
%
%   result = kivusemouse(mode)
%
%   Passes MODE to the control library's Use_Mouse and returns the 2 x 1
%   double that it writes. In mouse mode kivgetposition (and, on the
%   simulated board, kivrun) use the cursor in place of the eye. The
%   simulated board turns mouse mode on for any nonzero MODE and returns
%   the current cursor position, x and y in degrees.
%
%   mode  Read as a scalar, by mxGetScalar: of a full matrix the first
%       element counts, of a sparse one its first nonzero element (0 if it
%       has none). Whole, as a 64-bit integer: truncated toward zero; NaN,
%       and values of 2^63 or more (2^63 itself included) or below -2^63,
%       become -9223372036854775808. So 0.5 gives 0 and -1.9 gives -1;
%       2^32 + 0.5 gives 4294967296, not cut to 32 bits.
%
%   Not refused, and left to the host: an empty full array, a cell or a
%   struct as MODE. Octave raises its own error, such as "invalid
%   conversion from real matrix to real scalar" for [] or
%   "octave_base_value::double_value (): wrong type argument 'cell'";
%   MATLAB documents such inputs to mxGetScalar as unsupported.
%
%   The matrix is made even when no output is asked for (it goes to ans).
%   Not checked: the value, and the library's result.
%
%   Errors:
%     any input count but 1 (no identifier):
%     "One input argument required."
%     A failure inside the call raises kiv:kivusemouse:outOfMemory
%     ("KivControl ran out of memory.") or kiv:kivusemouse:internal.
%
%   Example:
%     kivusemouse(0);   % eye, not mouse
%
%   See also kivgetposition, kivgetcursorpos, kivrun.
kiv_not_loaded(mfilename);
end

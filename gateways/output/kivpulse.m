function varargout = kivpulse(varargin)
%KIVPULSE Send a pulse on a digital output line.
%
%   kivpulse(line, width)
%
%   Passes LINE and WIDTH to the control library's Pulse. Returns
%   nothing. The simulated board takes them as a pulse of WIDTH ms on
%   output line LINE (0 ... 15) and leaves the word unchanged afterwards.
%
%   line  Read as a scalar, by mxGetScalar: of a full matrix the first
%       element counts, of a sparse one its first nonzero element (0 if it
%       has none). The low 16 bits of the value truncated toward zero, so
%       -1 becomes 65535 and 65536 becomes 0; NaN becomes 0.
%   width  Read likewise. Whole, as a 64-bit integer: truncated toward
%       zero; NaN, and values of 2^63 or more (2^63 itself included) or
%       below -2^63, become -9223372036854775808. It is not cut to 32
%       bits: 2^32 + 0.5 is passed as 4294967296.
%
%   Not refused, and left to the host: an empty full array, a cell or a
%   struct as LINE or WIDTH. Octave raises its own error, such as "invalid
%   conversion from real matrix to real scalar" for [] or
%   "octave_base_value::double_value (): wrong type argument 'cell'";
%   MATLAB documents such inputs to mxGetScalar as unsupported.
%
%   Not checked: the values, and the result of Pulse, which is not
%   returned: a pulse that the library refuses goes unseen.
%
%   Errors:
%     any input count but 2 (no identifier):
%     "Two input arguments required."
%     A failure inside the call raises kiv:kivpulse:outOfMemory
%     ("KivControl ran out of memory.") or kiv:kivpulse:internal.
%
%   Example:
%     kivpulse(1, 10);   % 10 ms on line 1 (simulated board)
%
%   See also kivbit, kivword.
kiv_not_loaded(mfilename);
end

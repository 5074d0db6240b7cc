function varargout = kivreset(varargin)
%KIVRESET Pass one value to the control library's Reset_Status.
%
%   kivreset(value)
%
%   Passes VALUE to the control library's Reset_Status. Returns nothing.
%   On the simulated board it sets the seven Status values that QMStat
%   reads to 0.
%
%   value  Read as a scalar, by mxGetScalar: of a full matrix the first
%       element counts, of a sparse one its first nonzero element (0 if it
%       has none). Truncated toward zero; NaN and values outside the
%       32-bit range become -2147483648. What it means is the library's
%       (the simulated board ignores it).
%
%   Not refused, and left to the host: an empty full array, a cell or a
%   struct as VALUE. Octave raises its own error, such as "invalid
%   conversion from real matrix to real scalar" for [] or
%   "octave_base_value::double_value (): wrong type argument 'cell'";
%   MATLAB documents such inputs to mxGetScalar as unsupported.
%
%   Not checked: the value, and the result of Reset_Status, which is not
%   returned.
%
%   Errors:
%     any input count but 1 (no identifier):
%     "One input argument required."
%     A failure inside the call raises kiv:kivreset:outOfMemory
%     ("KivControl ran out of memory.") or kiv:kivreset:internal.
%
%   Example:
%     kivreset(0);
%
%   See also kivrun, QMStat, kivsetwindow.
kiv_not_loaded(mfilename);
end

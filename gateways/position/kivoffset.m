function varargout = kivoffset(varargin)
%KIVOFFSET Pass a shift to the control library's ShiftOffset; return its record.
%
%   record = kivoffset(dx, dy)
%
%   Passes DX and DY to the control library's ShiftOffset and returns the
%   four single-precision values of the record it gives back, in order,
%   as a 4 x 1 double; each is made double exactly, so 0.1 in the record
%   shows as 0.100000001490116. The simulated board adds (DX, DY) degrees
%   to the eye offset and returns offset x, offset y, eye x, eye y.
%
%   dx, dy  Each read as a scalar, by mxGetScalar: of a full matrix the
%       first element counts, of a sparse one its first nonzero element (0
%       if it has none). Rounded to the nearest single-precision value;
%       1e39 becomes Inf, NaN stays NaN.
%
%   Not refused, and left to the host: an empty full array, a cell or a
%   struct as DX or DY. Octave raises its own error, such as "invalid
%   conversion from real matrix to real scalar" for [] or
%   "octave_base_value::double_value (): wrong type argument 'cell'";
%   MATLAB documents such inputs to mxGetScalar as unsupported.
%
%   The matrix is made even when no output is asked for (it goes to ans).
%   Not checked: the values (NaN and Inf reach the library).
%
%   Errors:
%     any input count but 2 (no identifier):
%     "Two input arguments required."
%     A failure inside the call raises kiv:kivoffset:outOfMemory
%     ("KivControl ran out of memory.") or kiv:kivoffset:internal.
%
%   Example:
%     record = kivoffset(0.25, -0.25);
%
%   See also kivzero, kivgetposition.
kiv_not_loaded(mfilename);
end

function varargout = kivrun(varargin)
%KIVRUN Run the control library's check with one value.
%
%   kivrun(t)
%
%   Passes T to the control library's Check. Returns nothing. What Check
%   does is the library's. The simulated board takes T as the caller's
%   time stamp, tests the current position (the eye, or the cursor in
%   mouse mode) against the windows of kivsetwindow and updates the
%   Status that QMStat reads.
%
%   t  Read as a scalar, by mxGetScalar: of a full matrix the first
%      element counts, of a sparse one its first nonzero element (0 if it
%      has none). Whole, as a 64-bit integer: truncated toward zero; NaN,
%      and values of 2^63 or more (2^63 itself included) or below -2^63,
%      become -9223372036854775808. It is not cut to 32 bits: 2^32 + 0.5
%      is passed as 4294967296.
%
%   Not refused, and left to the host: an empty full array, a cell or a
%   struct as T. Octave raises its own error, such as "invalid conversion
%   from real matrix to real scalar" for [] or
%   "octave_base_value::double_value (): wrong type argument 'cell'";
%   MATLAB documents such inputs to mxGetScalar as unsupported.
%
%   Not checked: the value, and the result of Check, which is not
%   returned; read the outcome with QMStat.
%
%   Errors:
%     any input count but 1 (no identifier):
%     "One input argument required."
%     A failure inside the call raises kiv:kivrun:outOfMemory
%     ("KivControl ran out of memory.") or kiv:kivrun:internal.
%
%   Example:
%     kivrun(120); inwindow = QMStat(0);
%
%   See also QMStat, kivreset, kivsetwindow, kivusemouse.
kiv_not_loaded(mfilename);
end

%KIVRESET Reset the run status.
%
%   kivreset(value)
%
%   Passes VALUE to the control library's Reset_Status, which clears the
%   status that kivrun updates and QMStat reads. Returns nothing.
%
%   value  Read as a scalar: of a matrix only the first element counts.
%       Truncated toward zero; NaN and values outside the 32-bit range
%       become -2147483648. What it means is the library's (the
%       simulated board ignores it and sets all seven values to 0).
%
%   Not checked: the value, and the result of Reset_Status, which is not
%   returned.
%
%   Errors:
%     any input count but 1 (no identifier):
%     "One input argument required."
%     A failure inside the call raises kiv:kivreset:outOfMemory
%     ("kivreset ran out of memory.") or kiv:kivreset:internal.
%
%   Example:
%     kivreset(0);
%
%   See also kivrun, QMStat, kivsetwindow.

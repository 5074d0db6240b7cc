%KIVRUN Check the current position against the windows.
%
%   kivrun(t)
%
%   Passes T to the control library's Check, which tests the current
%   position (the eye, or the cursor in mouse mode) against the windows
%   of kivsetwindow and updates the status that QMStat reads. Returns
%   nothing. The simulated board takes T as the caller's time stamp.
%
%   t  Read as a scalar: of a matrix only the first element counts.
%      Whole, as a 64-bit integer: truncated toward zero; NaN and values
%      beyond +-2^63 become -9223372036854775808. It is not cut to 32
%      bits: 2^32 + 0.5 is passed as 4294967296.
%
%   Not checked: the value, and the result of Check, which is not
%   returned; read the outcome with QMStat.
%
%   Errors:
%     any input count but 1 (no identifier):
%     "One input argument required."
%     A failure inside the call raises kiv:kivrun:outOfMemory
%     ("kivrun ran out of memory.") or kiv:kivrun:internal.
%
%   Example:
%     kivrun(120); inwindow = QMStat(0);
%
%   See also QMStat, kivreset, kivsetwindow, kivusemouse.

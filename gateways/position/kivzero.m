function varargout = kivzero(varargin)
%KIVZERO Call the control library's SetZero; return its record.
%
%   record = kivzero
%
%   Calls the control library's SetZero and returns the four
%   single-precision values of the record it gives back, in order, as a
%   4 x 1 double; each is made double exactly. The simulated board sets
%   the offset so that the eye reads (0, 0) where it is now, and returns
%   offset x, offset y, eye x, eye y in degrees.
%
%   Inputs: any number, of any class, all ignored.
%
%   The matrix is made even when no output is asked for (it goes to ans).
%
%   Errors: no message of its own. A failure inside the call raises
%   kiv:kivzero:outOfMemory ("KivControl ran out of memory.") or
%   kiv:kivzero:internal.
%
%   Example:
%     record = kivzero;   % record(3:4) is the eye, now (0, 0)
%
%   See also kivoffset, kivgetposition.
kiv_not_loaded(mfilename);
end

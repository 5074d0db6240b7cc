function varargout = QMStat(varargin)
%QMSTAT Read the run status.
%
%   status = QMStat
%   value = QMStat(index)
%
%   With no input, returns the seven values of the control library's
%   Status as a 7 x 1 double: element 0 in row 1 ... element 6 in row 7.
%   With an input, returns Status element INDEX, counted from 0, as a
%   1 x 1 double: QMStat(0) is status(1), QMStat(6) is status(7).
%   The values are copied bit for bit (a NaN keeps its payload). On the
%   simulated board, after kivrun(t): window number or 0, its code, time
%   in the window, x, y, t, checks since kivreset.
%
%   index  Read as a scalar, by mxGetScalar: of a full matrix the first
%       element counts, of a sparse one its first nonzero element (0 if it
%       has none). Truncated toward zero (2.9 gives 2, 6.99 gives 6, -0.5
%       gives 0, so QMStat(-0.5) is QMStat(0)). Inputs after the first are
%       ignored.
%
%   An index whose truncation lies outside 0 ... 6 (-1 or less, 7 or
%   more, NaN, Inf) gives no output and no error of QMStat's own;
%   assigning that missing output, as in v = QMStat(7), is then an error
%   of MATLAB or Octave.
%
%   Not refused, and left to the host: an empty full array, a cell or a
%   struct as INDEX. Octave raises its own error, such as "invalid
%   conversion from real matrix to real scalar" for [] or
%   "octave_base_value::double_value (): wrong type argument 'cell'";
%   MATLAB documents such inputs to mxGetScalar as unsupported.
%
%   Errors: none of its own. QMStat calls no library operation: it only
%   reads Status.
%
%   Example:
%     kivrun(120); status = QMStat; window = QMStat(0);
%
%   See also kivrun, kivreset, kivsetwindow.
kiv_not_loaded(mfilename);
end

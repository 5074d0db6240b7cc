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
%   index  Read as a scalar: of a matrix only the first element counts.
%       Truncated toward zero (2.9 gives 2, -0.5 gives 0). Inputs after
%       the first are ignored.
%
%   An index outside 0 ... 6 (negative, 7 or more, NaN, Inf) gives no
%   output and no error of QMStat's own; assigning that missing output,
%   as in v = QMStat(7), is then an error of MATLAB or Octave.
%
%   Errors: no message of its own. A failure inside the call raises
%   kiv:QMStat:outOfMemory ("QMStat ran out of memory.") or
%   kiv:QMStat:internal.
%
%   Example:
%     kivrun(120); status = QMStat; window = QMStat(0);
%
%   See also kivrun, kivreset, kivsetwindow.

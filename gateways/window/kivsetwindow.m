%KIVSETWINDOW Define the windows that the run check tests.
%
%   kivsetwindow(Numwindows, winmatrix, shape, scalex, scaley)
%
%   Hands NUMWINDOWS windows of 5 values each, one per column of a 5-row
%   WINMATRIX, to the control library's Set_Window; returns nothing. On
%   the simulated board a window is centre x, centre y, half-width,
%   half-height (degrees) and a code; SHAPE 1 makes ellipses, else rectangles.
%
%   Numwindows  Truncated toward zero; NaN and values outside the 32-bit
%       range become -2147483648, which is refused. 0 passes no windows.
%   winmatrix  A full double matrix. Its first 5 x Numwindows elements in
%       storage (column) order, each rounded to the nearest single-precision
%       value, reach the library; its dimensions are not looked at, further
%       elements are not read, and of a complex matrix the real part counts.
%   shape  The low 16 bits of the value truncated toward zero, so -1
%       becomes 65535 and 65536 becomes 0; NaN becomes 0.
%   scalex, scaley  Rounded to the nearest single-precision value; they
%       multiply the window sizes. Only winmatrix is read whole: of the
%       others only the first element counts. Not checked: shape, scales.
%
%   Errors, each before the library is called:
%   "Five input arguments required; Numwindows, winmatrix, shape, scalex, scaley"
%     for any input count but 5 (no identifier);
%   kiv:kivsetwindow:badCount  Numwindows converts to below 0;
%   kiv:kivsetwindow:notDouble  winmatrix is not a full double array
%     (single, int32, char, logical, cell or sparse);
%   kiv:kivsetwindow:tooFewElements  fewer than 5 x Numwindows elements;
%   kiv:kivsetwindow:outOfMemory  no memory to copy the windows;
%   kiv:kivsetwindow:internal  any other failure inside the call.
%
%   Example:
%     kivsetwindow(2, [0 0 2 2 1; 8 0 2 2 2]', 0, 1, 1);
%
%   See also kivrun, QMStat, kivreset.

function varargout = kivsetwindow(varargin)
%KIVSETWINDOW Hand a set of windows to the control library.
%
%   kivsetwindow(Numwindows, winmatrix, shape, scalex, scaley)
%
%   Hands the control library's Set_Window the count NUMWINDOWS, the first
%   5 x NUMWINDOWS elements of WINMATRIX as floats, SHAPE, SCALEX and
%   SCALEY; returns nothing. What they mean, and how Set_Window groups the
%   values, is the library's. The simulated board reads five values per
%   window, one column of a 5-row WINMATRIX: centre x, centre y,
%   half-width, half-height (degrees) and a code; SHAPE 1 makes ellipses,
%   else rectangles; the scales multiply the half-widths and half-heights.
%
%   Numwindows  Truncated toward zero; NaN and values outside the 32-bit
%       range become -2147483648, which is refused. 0 passes no windows.
%   winmatrix  A full double matrix. Its first 5 x Numwindows elements in
%       storage (column) order, each rounded to the nearest single-precision
%       value, reach the library; its dimensions are not looked at, further
%       elements are not read, and of a complex matrix the real part counts.
%   shape  The low 16 bits of the value truncated toward zero, so -1
%       becomes 65535 and 65536 becomes 0; NaN becomes 0.
%   scalex, scaley  Rounded to the nearest single-precision value.
%
%   Only winmatrix is read whole. The others are each read as a scalar,
%   by mxGetScalar: of a full matrix the first element counts, of a
%   sparse one its first nonzero element (0 if it has none). Not
%   checked: shape, scales.
%
%   Not refused, and left to the host: an empty full array, a cell or a
%   struct as NUMWINDOWS, SHAPE, SCALEX or SCALEY. Octave raises its own
%   error, such as "invalid conversion from real matrix to real scalar"
%   for [] or "octave_base_value::double_value (): wrong type argument
%   'cell'"; MATLAB documents such inputs to mxGetScalar as unsupported.
%
%   Errors before the library is called:
%   "Five input arguments required; Numwindows, winmatrix, shape, scalex, scaley"
%     for any input count but 5 (no identifier);
%   kiv:kivsetwindow:badCount  Numwindows converts to below 0;
%   kiv:kivsetwindow:notDouble  winmatrix is not a full double array
%     (single, int32, char, logical, cell or sparse);
%   kiv:kivsetwindow:tooFewElements  fewer than 5 x Numwindows elements;
%   kiv:kivsetwindow:outOfMemory  no memory to copy the windows
%     ("Could not allocate N floats for the windows.").
%   Errors from inside Set_Window, a C++ exception thrown by the library:
%   kiv:kivsetwindow:outOfMemory ("KivControl ran out of memory.") or
%   kiv:kivsetwindow:internal ("KivControl failed: ...").
%
%   Example:
%     kivsetwindow(2, [0 0 2 2 1; 8 0 2 2 2]', 0, 1, 1);
%
%   See also kivrun, QMStat, kivreset.
kiv_not_loaded(mfilename);
end

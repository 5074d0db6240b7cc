function varargout = kivgetposition(varargin)
%KIVGETPOSITION Read the eye position, or the cursor in mouse mode.
%
%   position = kivgetposition
%
%   Returns a 2 x 1 double written by the control library: the eye
%   position from get_Eye or, while mouse mode is on (see kivusemouse),
%   the cursor position from get_Cursor_Pos. The mode is read afresh at
%   every call. On the simulated board the values are x and y in
%   degrees, the eye with the offset of kivoffset and kivzero applied.
%
%   Inputs: any number, of any class, all ignored.
%
%   The matrix is made even when no output is asked for (it goes to ans).
%   Not checked: the library's result; a fault inside the library shows
%   only in the values.
%
%   Errors: no message of its own. A C++ exception thrown inside the
%   library raises kiv:kivgetposition:outOfMemory ("KivControl ran out of
%   memory.") or kiv:kivgetposition:internal ("KivControl failed: ...").
%
%   Example:
%     p = kivgetposition; fprintf('x %.2f  y %.2f\n', p);
%
%   See also kivgetcursorpos, kivusemouse, kivoffset, kivzero, kivrun.
kiv_not_loaded(mfilename);
end

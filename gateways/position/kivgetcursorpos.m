function varargout = kivgetcursorpos(varargin)
%KIVGETCURSORPOS Read the cursor position.
%
%   position = kivgetcursorpos
%
%   Returns the cursor position as a 2 x 1 double, written by the control
%   library's get_Cursor_Pos, whether mouse mode is on or off. On the
%   simulated board the values are x and y in degrees, along a scripted
%   figure-of-eight path.
%
%   Inputs: any number, of any class, all ignored.
%
%   The matrix is made even when no output is asked for (it goes to ans).
%   Not checked: the library's result; a fault inside the library shows
%   only in the values.
%
%   Errors: no message of its own. A C++ exception thrown inside the
%   library raises kiv:kivgetcursorpos:outOfMemory ("KivControl ran out of
%   memory.") or kiv:kivgetcursorpos:internal ("KivControl failed: ...").
%
%   Example:
%     c = kivgetcursorpos;
%
%   See also kivgetposition, kivusemouse.
kiv_not_loaded(mfilename);
end

function varargout = kivclose(varargin)
%KIVCLOSE Close the acquisition board.
%
%   result = kivclose
%
%   Closes the board through the control library's Kiv_Clear and returns
%   its result as a 1 x 1 double, a whole number from -2147483648 to
%   2147483647, unchanged (the simulated board gives 0, or -1 when the
%   board was not open).
%
%   Inputs: any number, of any class, all ignored.
%
%   The result is made even when no output is asked for (it goes to ans).
%   Not checked: whether the board is open; every call reaches the
%   library, before kivinit or twice in a row included.
%
%   Errors: no message of its own. A failure inside the call raises
%   kiv:kivclose:outOfMemory ("KivControl ran out of memory.") or
%   kiv:kivclose:internal ("KivControl failed: ...").
%
%   Example:
%     result = kivclose;
%
%   See also kivinit.
kiv_not_loaded(mfilename);
end

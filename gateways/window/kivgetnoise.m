function varargout = kivgetnoise(varargin)
%KIVGETNOISE Read the noise setting.
%
%   pair = kivgetnoise
%
%   Returns the two values that the control library's get_Noise gives,
%   as a 2 x 1 double, copied bit for bit. On the simulated board: the
%   switch set by kivsetnoise (0 or 1) and the noise SD in volts.
%
%   Inputs: any number, of any class, all ignored.
%
%   The matrix is made even when no output is asked for (it goes to ans).
%
%   Errors:
%     kiv:kivgetnoise:noPair when get_Noise returns no address:
%     "The board gave no noise pair (get_Noise returned no address)."
%     A failure inside the call raises kiv:kivgetnoise:outOfMemory
%     ("KivControl ran out of memory.") or kiv:kivgetnoise:internal.
%
%   Example:
%     pair = kivgetnoise;   % pair(1) is the switch on the simulated board
%
%   See also kivsetnoise.
kiv_not_loaded(mfilename);
end

function varargout = kivgetlevel(varargin)
%KIVGETLEVEL Read the level column, two rows fewer than the channels.
%
%   levels = kivgetlevel
%
%   Returns an (nChans - 2) x 1 double, where nChans is the channel count
%   the control library holds at this call: two rows fewer than the
%   channels, not one row per channel. The library's get_Level writes the
%   values straight into the matrix returned; what they are is the
%   library's. With 2 channels the result is 0 x 1. The simulated board
%   writes one level for each channel past the first two (its eye x and
%   y): the mean of that channel over the last block read by
%   kivgettrace, in volts.
%
%   Inputs: any number, of any class, all ignored.
%
%   The matrix is made even when no output is asked for (it goes to ans).
%   Not checked: the result of get_Level; a fault inside the library
%   shows only in the values.
%
%   Errors:
%     kiv:kivgetlevel:tooFewChannels when the library reports fewer than
%     2 channels (the simulated board reports 0 while closed); get_Level
%     is not called. For example:
%     "The board reports nChans = 0; 2 or more channels are needed."
%     A failure inside the call raises kiv:kivgetlevel:outOfMemory
%     ("KivControl ran out of memory.") or kiv:kivgetlevel:internal.
%
%   Example:
%     kivgettrace; levels = kivgetlevel;
%
%   See also kivgettrace, kivinit, kivsetnoise.
kiv_not_loaded(mfilename);
end

function varargout = kivgettrace(varargin)
%KIVGETTRACE Read one block of raw samples.
%
%   trace = kivgettrace
%
%   Returns the next block of raw samples as a 1024 x nChans double, one
%   column per channel, where nChans is the channel count the control
%   library holds at this call (set by kivinit). The library's
%   get_Rawtrace writes the block straight into the matrix returned.
%   With 0 channels (board not open) the result is 1024 x 0. On the
%   simulated board one block is 1024 ms at 1000 Hz; columns 1 and 2 are
%   the raw eye x and y in degrees, the others volts.
%
%   Inputs: any number, of any class, all ignored.
%
%   The matrix is made even when no output is asked for (it goes to ans).
%   Not checked: the result of get_Rawtrace; a fault inside the library
%   shows only in the values.
%
%   Errors:
%     kiv:kivgettrace:negativeChannels when the library reports fewer
%     than 0 channels; get_Rawtrace is not called. For example:
%     "The board reports nChans = -1; 0 or more channels are needed."
%     A matrix too large to make ends the call with the host's own
%     error. A failure inside the library raises
%     kiv:kivgettrace:outOfMemory ("KivControl ran out of memory.") or
%     kiv:kivgettrace:internal ("KivControl failed: ...").
%
%   Example:
%     trace = kivgettrace; plot(trace(:, 1:2));
%
%   See also kivgetlevel, kivinit, kivsetnoise, kivgetposition.
kiv_not_loaded(mfilename);
end

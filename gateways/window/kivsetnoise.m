%KIVSETNOISE Switch the noise on or off.
%
%   kivsetnoise(on)
%
%   Passes a switch to the control library's set_Noise. Returns nothing.
%   On the simulated board the noise is Gaussian, SD 0.05 V, on channels
%   3 and up of kivgettrace. kivgetnoise reads the library's setting.
%
%   on  Read as a scalar: of a matrix only the first element counts.
%       Zero is false, anything else, NaN included, true. -0 is false;
%       2, -3 and Inf are true: the value is not held to 0 or 1.
%
%   Not checked: the result of set_Noise, which is not returned.
%
%   Errors:
%     any input count but 1 (no identifier):
%     "One input required: (0 or 1)"
%     A failure inside the call raises kiv:kivsetnoise:outOfMemory
%     ("kivsetnoise ran out of memory.") or kiv:kivsetnoise:internal.
%
%   Example:
%     kivsetnoise(1);
%
%   See also kivgetnoise, kivgettrace, kivgetlevel.

function varargout = kivsetnoise(varargin)
%KIVSETNOISE Pass a switch, zero or not, to the control library's set_Noise.
%
%   kivsetnoise(on)
%
%   Passes a switch to the control library's set_Noise. Returns nothing.
%   On the simulated board the noise is Gaussian, SD 0.05 V, on channels
%   3 and up of kivgettrace. kivgetnoise reads the library's setting.
%
%   on  Read as a scalar, by mxGetScalar: of a full matrix the first
%       element counts, of a sparse one its first nonzero element (0 if it
%       has none). Zero is false, anything else, NaN included, true. -0 is
%       false; 2, -3 and Inf are true: the value is not held to 0 or 1.
%
%   Not refused, and left to the host: an empty full array, a cell or a
%   struct as ON. Octave raises its own error, such as "invalid conversion
%   from real matrix to real scalar" for [] or
%   "octave_base_value::double_value (): wrong type argument 'cell'";
%   MATLAB documents such inputs to mxGetScalar as unsupported.
%
%   Not checked: the result of set_Noise, which is not returned.
%
%   Errors:
%     any input count but 1 (no identifier):
%     "One input required: (0 or 1)"
%     A failure inside the call raises kiv:kivsetnoise:outOfMemory
%     ("KivControl ran out of memory.") or kiv:kivsetnoise:internal.
%
%   Example:
%     kivsetnoise(1);
%
%   See also kivgetnoise, kivgettrace, kivgetlevel.
kiv_not_loaded(mfilename);
end

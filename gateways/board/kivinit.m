function varargout = kivinit(varargin)
%KIVINIT Open the acquisition board.
%
%   kivinit(board, channels)
%
%   Opens board number BOARD with CHANNELS input channels through the
%   control library's Kiv_Init. Returns nothing.
%
%   board, channels  Each read as a scalar, by mxGetScalar: of a full
%       matrix the first element counts, of a sparse one its first nonzero
%       element (0 if it has none). Truncated toward zero; NaN and values
%       outside the 32-bit range become -2147483648 (2.9 gives 2, -0.5
%       gives 0).
%
%   Not refused, and left to the host: an empty full array, a cell or a
%   struct as BOARD or CHANNELS. Octave raises its own error, such as
%   "invalid conversion from real matrix to real scalar" for [] or
%   "octave_base_value::double_value (): wrong type argument 'cell'";
%   MATLAB documents such inputs to mxGetScalar as unsupported.
%
%   Not checked: the values (negative, fractional and NaN ones reach the
%   library as converted), whether the board is open already, and the
%   result of Kiv_Init, which is not returned. The simulated board opens
%   with 2 to 64 channels, else stays closed: a refusal shows only as 0
%   columns from kivgettrace.
%
%   Errors:
%     any input count but 2 (no identifier):
%     "Two input arguments (Board, Numchannels), one output."
%     kivinit returns nothing, whatever the message says about an output.
%     A failure inside the call raises kiv:kivinit:outOfMemory
%     ("KivControl ran out of memory.") or kiv:kivinit:internal.
%
%   Example:
%     kivinit(0, 8);   % board 0, 8 channels
%
%   See also kivclose, kivgettrace, kivreset, QMStat.
kiv_not_loaded(mfilename);
end

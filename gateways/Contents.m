% KivControl MEX gateways
% Version 1.0 18-Dec-2026
%
% Board, run and status.
%   kivinit         - Open the acquisition board.
%   kivclose        - Close the acquisition board.
%   kivreset        - Reset the run status.
%   kivrun          - Run the control library's check with one value.
%   QMStat          - Read the run status.
%
% Acquisition.
%   kivgettrace     - Read one block of raw samples.
%   kivgetlevel     - Read the level column, two rows fewer than the channels.
%
% Position and offsets.
%   kivgetposition  - Read the eye position, or the cursor in mouse mode.
%   kivgetcursorpos - Read the cursor position.
%   kivusemouse     - Switch mouse mode on or off.
%   kivoffset       - Shift the position offsets.
%   kivzero         - Zero the position offsets.
%
% Windows and noise.
%   kivsetwindow    - Hand a set of windows to the control library.
%   kivsetnoise     - Switch the noise on or off.
%   kivgetnoise     - Read the noise setting.
%
% Output lines.
%   kivword         - Set the digital output word.
%   kivbit          - Set one digital output bit.
%   kivpulse        - Send a pulse on a digital output line.
%   kivanalogout    - Set the analog output.
%
% Simulated board.
%   kivsim          - Drive the simulated board from a script.
%
% Each function is a MEX file; help <name> explains its call form,
% how each input is converted, its output and its error messages.
% The simulated board's library, libKivControl, stands in for the real
% KivControl until that library is put in its place; demo_trial runs
% one fixation trial on it.

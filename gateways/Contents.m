% KivControl MEX gateways
% Version 1.0 18-Dec-2026
%
% Board, run and status.
%   kivinit         - Open the acquisition board.
%   kivclose        - Close the acquisition board.
%   kivreset        - Reset the run status.
%   kivrun          - Check the current position against the windows.
%   QMStat          - Read the run status.
%
% Acquisition.
%   kivgettrace     - Read one block of raw samples.
%   kivgetlevel     - Read the levels of the channels past the eye.
%
% Position and offsets.
%   kivgetposition  - Read the eye position, or the cursor in mouse mode.
%   kivgetcursorpos - Read the cursor position.
%   kivusemouse     - Switch mouse mode on or off.
%   kivoffset       - Shift the position offsets.
%   kivzero         - Zero the position offsets.
%
% Windows and noise.
%   kivsetwindow    - Define the windows that the run check tests.
%   kivsetnoise     - Switch the noise on or off.
%   kivgetnoise     - Read the noise setting.
%
% Output lines.
%   kivword         - Set the digital output word.
%   kivbit          - Set one digital output bit.
%   kivpulse        - Send a pulse on a digital output line.
%   kivanalogout    - Set the analog output.
%
% Checking the installation.
%   kivcheck        - Check that the MEX files will load against KivControl.
%
% Each gateway is a MEX file; help <name> explains its call form,
% how each input is converted, its output and its error messages.
% The simulated board's library, libKivControl, stands in for the real
% KivControl until that library is put in its place; demo_trial runs
% one fixation trial on it. kivcheck is plain MATLAB, not a MEX file: it
% reads the library's and the MEX files' tables and runs where they fail.

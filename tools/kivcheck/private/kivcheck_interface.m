function [names, kinds, users] = kivcheck_interface()
%KIVCHECK_INTERFACE KivControl's eighteen operations and three variables.
%   [NAMES, KINDS, USERS] = KIVCHECK_INTERFACE() gives each name, whether it
%   is a 'function' or 'data', and the gateways that use it (frame/kivcontrol.h
%   declares the same names). The check of a library's exports uses this
%   list; what each built gateway imports is read from its own import table.
table = {
  'Kiv_Init',       'function', {'kivinit'}
  'Kiv_Clear',      'function', {'kivclose'}
  'Reset_Status',   'function', {'kivreset'}
  'Check',          'function', {'kivrun'}
  'get_Rawtrace',   'function', {'kivgettrace'}
  'get_Level',      'function', {'kivgetlevel'}
  'Set_Window',     'function', {'kivsetwindow'}
  'set_Noise',      'function', {'kivsetnoise'}
  'get_Noise',      'function', {'kivgetnoise'}
  'ShiftOffset',    'function', {'kivoffset'}
  'SetZero',        'function', {'kivzero'}
  'Use_Mouse',      'function', {'kivusemouse'}
  'get_Cursor_Pos', 'function', {'kivgetcursorpos', 'kivgetposition'}
  'get_Eye',        'function', {'kivgetposition'}
  'DO_Word',        'function', {'kivword'}
  'DO_Bit',         'function', {'kivbit'}
  'Pulse',          'function', {'kivpulse'}
  'Anaout',         'function', {'kivanalogout'}
  'nChans',         'data',     {'kivgettrace', 'kivgetlevel'}
  'Status',         'data',     {'QMStat'}
  'Usemouse',       'data',     {'kivgetposition'}
};
names = table(:, 1)';
kinds = table(:, 2)';
users = table(:, 3)';
end

function log = kiv_replay_log (session, opening)
  % A LOG laid out as kivtrace('read') returns it, from a session written
  % call by call: SESSION is a cell with one row per call,
  %   {operation, arguments, result, values, changes}
  % operation the KivControl name; arguments a row of doubles (Set_Window:
  % {count, windows, shape, scalex, scaley}); result the integer result
  % (NaN for get_Noise, ShiftOffset, SetZero; 'threw' for a call that
  % threw); values what the call wrote or returned (get_Noise: [] for
  % none); changes {name, value, ...} of the variables seen at its return.
  % OPENING {name, value, ...} are the variables when the log opened
  % (default nChans 0, Status zeros, Usemouse 0).
  if nargin < 2
    opening = {"nChans", 0, "Status", zeros(7, 1), "Usemouse", 0};
  end
  names = {"Kiv_Init", "Kiv_Clear", "Reset_Status", "Check", "get_Rawtrace", "get_Level", ...
           "Set_Window", "set_Noise", "get_Noise", "ShiftOffset", "SetZero", "Use_Mouse", ...
           "get_Cursor_Pos", "get_Eye", "DO_Word", "DO_Bit", "Pulse", "Anaout"};
  width = containers.Map (names, {0 0 0 0 -1 -1 0 0 2 4 4 2 2 2 0 0 0 0});
  n = rows (session);
  log.format = 2;
  log.header = struct ("date", "", "library", "", "process", 0, "file", "", "blocks", "", ...
                       "previous", "", "parts", 1);
  log.names = names;
  log.calls = struct ("time", (1:n)' * 1e-3, "operation", zeros (n, 1), "result", zeros (n, 1), ...
                      "duration", zeros (n, 1), "threw", false (n, 1));
  variables = struct ("call", zeros (0, 1), "name", {cell(0, 1)}, "value", {cell(0, 1)});
  variables = add_changes (variables, 0, opening);
  for i = 1:n
    [name, arguments, result, values] = session{i, 1:4};
    log.calls.operation(i) = find (strcmp (names, name));
    threw = ischar (result);
    log.calls.threw(i) = threw;
    log.calls.result(i) = ifelse (threw, NaN, result);
    if ! isfield (log, name)
      log.(name) = struct ("call", zeros (0, 1), "arguments", zeros (0, numel (arguments)), ...
                           "values", zeros (0, max (width(name), 0)));
      if iscell (arguments)
        log.(name).arguments = cell (0, 5);
      end
      if width(name) < 0
        log.(name).values = cell (0, 1);
      end
      if strcmp (name, "get_Noise")
        log.(name).none = false (0, 1);
      end
    end
    entry = log.(name);
    entry.call(end + 1, 1) = i;
    if iscell (arguments)
      entry.arguments(end + 1, :) = arguments;
    else
      entry.arguments = [entry.arguments; reshape(arguments, 1, [])];
    end
    if strcmp (name, "get_Noise")
      entry.none(end + 1, 1) = isempty (values);
      if isempty (values)
        values = [NaN NaN];
      end
    end
    if width(name) < 0
      entry.values{end + 1, 1} = values;
    else
      entry.values = [entry.values; reshape(values, 1, [])];
    end
    log.(name) = entry;
    if columns (session) >= 5
      variables = add_changes (variables, i, session{i, 5});
    end
  end
  log.variables = variables;
  log.lost = 0;
end

function variables = add_changes (variables, row, changes)
  for k = 1:2:numel (changes)
    variables.call(end + 1, 1) = row;
    variables.name{end + 1, 1} = changes{k};
    variables.value{end + 1, 1} = changes{k + 1};
  end
end

function value = ifelse (condition, yes, no)
  if condition
    value = yes;
  else
    value = no;
  end
end

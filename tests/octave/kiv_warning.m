function [identifier, message, count] = kiv_warning (code)
  % Evaluates the text CODE in the caller's workspace with the warnings it
  % raises caught instead of printed: the identifier and message of the
  % last one ("" when none was raised) and how many were raised.
  lastwarn ("");
  output = evalc ("evalin ('caller', code);");
  [message, identifier] = lastwarn ();
  count = numel (regexp (output, '^warning: (?!called from)', "lineanchors"));
end

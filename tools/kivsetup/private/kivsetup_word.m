function value = kivsetup_word(value, words)
%KIVSETUP_WORD VALUE as one of WORDS (a cell row); anything else is an error that lists them.
if isa(value, 'string') && numel(value) == 1
  value = char(value);
end
if ~ischar(value) || size(value, 1) ~= 1
  error('kiv:kivsetup:notWord', 'Expected the words %s, as text.', kivcheck_list(words));
end
if ~any(strcmp(words, value))
  error('kiv:kivsetup:unknownWord', 'Unknown word ''%s''; the words are %s.', value, kivcheck_list(words));
end
end

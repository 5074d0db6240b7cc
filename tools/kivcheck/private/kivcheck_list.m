function text = kivcheck_list(items)
%KIVCHECK_LIST Joins names as English does: 'a', 'a and b', 'a, b and c'.
if isempty(items)
  text = '';
elseif numel(items) == 1
  text = items{1};
else
  text = [strjoin(items(1:end - 1), ', ') ' and ' items{end}];
end
end

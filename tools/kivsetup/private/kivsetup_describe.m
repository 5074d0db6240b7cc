function line = kivsetup_describe(report)
%KIVSETUP_DESCRIBE One line: which library the MEX files will use.
found = '';
if ~isempty(report.where) && ~strcmp(report.where, 'beside the MEX files')
  found = sprintf(' (found %s)', report.where);
end
if report.simulated
  board = 'the simulated board shipped with the toolbox';
else
  board = 'the lab''s library';
end
if report.proxy
  line = sprintf('The MEX files will use the kivtrace proxy %s%s, in front of %s at %s.', ...
                 report.library, found, board, report.real);
elseif report.simulated
  line = sprintf(['The MEX files will use %s, %s%s, not a lab''s KivControl: ' ...
                  'for a rig, kivsetup(''library'', FILE) puts the lab''s library in place.'], board, report.library, found);
else
  line = sprintf('The MEX files will use %s at %s%s.', board, report.library, found);
end
end

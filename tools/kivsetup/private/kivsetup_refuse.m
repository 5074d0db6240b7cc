function kivsetup_refuse(report, left)
%KIVSETUP_REFUSE The error for a library that kivcheck finds unfit.
%   KIVSETUP_REFUSE(REPORT, LEFT) raises kiv:kivsetup:<reason> with
%   kivcheck's first problem, the sentence LEFT ('The path is left as it
%   was.', say), and what to do. The reason is the kind of fault:
%     otherHost     the MEX files are of another host's bundle
%     notFound      no KivControl where the loader looks
%     notLibrary    not a library of the MEX files' format
%     wrongMachine  a library of another class or machine (32-bit, say)
%     missingNames  it lacks names that MEX files import
%     wrongKind     a name exported as data where a function is needed,
%                   or the other way round
%     proxyBroken   the kivtrace proxy without a sound library behind it
%     damaged       cut short or damaged (a half-copied file, say)
file = report.library;
if isempty(file)
  file = report.passedover;
end
again = ['Put a whole 64-bit build of the lab''s KivControl in place with kivsetup(''library'', FILE), ' ...
         'or the simulated board with kivsetup(''library'', ''simulated''); kivcheck prints the whole report.'];
if ~isempty(report.ext) && ~strcmp(report.ext, report.mexext)
  [reason, advice] = deal('otherHost', 'Set up the bundle for this host instead.');
elseif isempty(file)
  [reason, advice] = deal('notFound', again);
elseif ~isempty(report.passedover) || (~isempty(report.format) && ~strcmp(report.machine, 'x86-64'))
  [reason, advice] = deal('wrongMachine', again);
elseif isempty(report.format) || ~strcmp(report.format, expected_format(report))
  [reason, advice] = deal('notLibrary', again);
elseif report.proxy && (isempty(report.real) || any(strncmp(report.problems, 'Behind the kivtrace proxy', 25)))
  [reason, advice] = deal('proxyBroken', ['Put the lab''s library behind the proxy as trace/README.txt says, ' ...
                                          'or the lab''s library alone with kivsetup(''library'', FILE).']);
elseif ~isempty(report.missing)
  [reason, advice] = deal('missingNames', ['Ask for a build of KivControl that exports every name, ' ...
                                           'or go back to the simulated board with kivsetup(''library'', ''simulated'').']);
elseif ~isempty(report.wrongkind)
  [reason, advice] = deal('wrongKind', ['A MEX file would read code as a value or run data as code. ' ...
                                        'Ask for a build of KivControl that exports each name as the header declares it, ' ...
                                        'or go back to the simulated board with kivsetup(''library'', ''simulated'').']);
else
  [reason, advice] = deal('damaged', again);
end
if isempty(file)
  subject = 'KivControl';
else
  subject = file;
end
error(['kiv:kivsetup:' reason], '%s: %s %s %s', subject, report.problems{1}, left, advice);
end

function format = expected_format(report)
% What the MEX files need: a DLL for Windows MEX files, else a shared object.
if strcmp(report.ext, 'mexw64') || (isempty(report.ext) && ispc)
  format = 'PE';
else
  format = 'ELF';
end
end

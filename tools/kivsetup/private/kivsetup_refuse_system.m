function kivsetup_refuse_system(report, file, gateways, left, advice)
%KIVSETUP_REFUSE_SYSTEM The error for a library of the other system.
%   KIVSETUP_REFUSE_SYSTEM(REPORT, FILE, GATEWAYS, LEFT, ADVICE) raises
%   kiv:kivsetup:notLibrary for FILE, which kivcheck judged on its own
%   (REPORT.standalone): a library of the other system's format than the
%   MEX files in GATEWAYS. LEFT says what is left as it was, ADVICE what
%   to do.
if strcmp(report.format, 'PE')
  system = 'Windows';
else
  system = 'Linux';
end
error('kiv:kivsetup:notLibrary', ['%s: a %s library, not one of the system of the MEX files in %s (.%s files). ' ...
      '%s %s'], file, system, gateways, report.ext, left, advice);
end

function report = kivsetup_check(gateways, varargin)
%KIVSETUP_CHECK kivcheck's report, nothing printed, with GATEWAYS first on the path.
%   KIVSETUP_CHECK(GATEWAYS) judges the library the MEX files in GATEWAYS
%   would load; KIVSETUP_CHECK(GATEWAYS, FILE) judges FILE as a candidate
%   for them. The path is as it was afterwards.
saved = path();
restore = onCleanup(@() path(saved));
addpath(gateways);
report = kivcheck(varargin{:});
end

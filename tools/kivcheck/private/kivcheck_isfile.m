function yes = kivcheck_isfile(path)
%KIVCHECK_ISFILE True when PATH names a file (not a folder). Unlike exist,
%   it never looks on the MATLAB path and gives one answer for every kind
%   of file, MEX files included.
listing = dir(path);
yes = numel(listing) == 1 && ~listing(1).isdir && ~any(path == '*') && ~any(path == '?');
end

function kivsetup_restore(gateways)
%KIVSETUP_RESTORE Puts the lab's remembered library back beside the MEX files.
%   A new bundle, or the Octave package after a new pkg install, holds
%   the simulated board: when kivsetup('library', FILE) has remembered a
%   lab's library for this user, it goes back in the simulator's place,
%   and kivsetup says so (behind the kivtrace proxy, when that is in
%   place). A library there that is neither the simulated
%   board nor the one remembered is the lab's own doing: it is left, with
%   a note. The remembered library is checked first, as kivcheck checks a
%   candidate: one that would not serve the MEX files (damaged since, say)
%   is refused with an error, and nothing is changed.
remembered = kivsetup_store();
if ~kivcheck_isfile(remembered)
  return;
end
target = kivsetup_target(gateways);
if kivcheck_isfile(target)
  if same_bytes(target, remembered)
    return;
  end
  report = kivcheck(target);
  if ~report.simulated
    fprintf('Note: %s is not the lab''s library remembered in %s, nor the simulated board; it is left in place.\n', ...
            target, remembered);
    return;
  end
end
candidate = kivsetup_check(gateways, remembered);
left = sprintf(['It is the lab''s library remembered for this user, and is not put back: ' ...
                'the library in %s and the path are left as they were.'], gateways);
if ~candidate.ok
  kivsetup_refuse(candidate, left);
end
if candidate.standalone
  % kivcheck judged it on its own: it is of the other system's format.
  kivsetup_refuse_system(candidate, remembered, gateways, left, ...
                         'kivsetup(''library'', FILE) puts the lab''s KivControl for this system in place and remembers it.');
end
kivsetup_place(remembered, target);
fprintf('The lab''s library, remembered in %s, is back in place of the simulated board: %s.\n', remembered, target);
end

function same = same_bytes(a, b)
same = false;
info_a = dir(a);
info_b = dir(b);
if info_a.bytes ~= info_b.bytes
  return;
end
same = isequal(read_bytes(a), read_bytes(b));
end

function bytes = read_bytes(file)
fid = fopen(file, 'r');
bytes = fread(fid, Inf, '*uint8');
fclose(fid);
end

function kivsetup_place(source, target)
%KIVSETUP_PLACE Puts a copy of SOURCE in TARGET's place.
%   The copy is made beside TARGET and then renamed over it, so that a
%   session that has TARGET loaded keeps the file it mapped (writing over
%   a loaded library in place would crash it) and TARGET is never half
%   written. Windows refuses to replace a loaded DLL: that is an error
%   that says to quit first.
partial = [target '.part'];
[copied, message] = copyfile(source, partial, 'f');
if copied
  [copied, message] = movefile(partial, target, 'f');
end
if ~copied
  if exist(partial, 'file')
    delete(partial);
  end
  error('kiv:kivsetup:notPlaced', ['%s could not be put in place as %s: %s. ' ...
        'Quit MATLAB or Octave if a MEX file ran in it (they hold the library open), ' ...
        'check that you may write to the folder, and run kivsetup again.'], source, target, message);
end
end

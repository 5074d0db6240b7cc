function text = kivcheck_system(ext)
%KIVCHECK_SYSTEM The system whose host loads MEX files of extension EXT.
switch ext
  case 'mexw64'
    text = '64-bit MATLAB on Windows';
  case 'mexa64'
    text = '64-bit MATLAB on Linux';
  case 'mex'
    text = 'Octave';
  otherwise
    text = 'MATLAB on macOS';
end
end

function name = kivsetup_library_name()
%KIVSETUP_LIBRARY_NAME The file name the MEX files of this system bind KivControl by.
if ispc
  name = 'KivControl.dll';
else
  name = 'libKivControl.so';
end
end

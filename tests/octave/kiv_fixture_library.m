function kiv_fixture_library (compiler, output, varargin)
  % Compiles tests/kivcheck/kivcontrol_fixture.c into the shared library
  % OUTPUT with COMPILER (gcc, x86_64-w64-mingw32-gcc, ...) and the extra
  % arguments VARARGIN (-DOMIT_<name>, linker options, a .def file).
  source = fullfile (fileparts (mfilename ("fullpath")), "..", "kivcheck", "kivcontrol_fixture.c");
  args = "";
  if (! isempty (varargin))
    args = sprintf (" '%s'", varargin{:});
  end
  command = sprintf ("%s -Wall -Wextra -Werror -shared -fPIC -o '%s' '%s'%s 2>&1", ...
                     compiler, output, source, args);
  [status, text] = system (command);
  if (status != 0)
    error ("kiv_fixture_library: %s failed:\n%s", command, text);
  end
end

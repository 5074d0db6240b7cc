# kiv_import_library(<target> <def file> <DLL name> <import library>): the
# custom target <target> makes the import library, through which a Windows
# file links <DLL name> by name, from the .def file with dlltool. dlltool
# names the library's symbols after the path it writes, and they end up in
# every DLL that links it: it runs in the library's folder and writes the
# bare file name, so that no build folder's name goes into a DLL.
function(kiv_import_library target def dll library)
  get_filename_component(dir ${library} DIRECTORY)
  get_filename_component(name ${library} NAME)
  file(MAKE_DIRECTORY ${dir})
  add_custom_command(OUTPUT ${library}
    COMMAND ${CMAKE_DLLTOOL} --input-def ${def} --dllname ${dll} --output-lib ${name}
    WORKING_DIRECTORY ${dir}
    DEPENDS ${def}
    COMMENT "Making the import library for ${dll} from ${def}"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${library})
endfunction()

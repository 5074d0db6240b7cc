# kiv_mex_target(<target> <name> <flavour> <folder> <source>...): one
# flavour (matlab or octave) of the MEX file <name>, in <folder> of the
# build tree and installed to the same folder. It exports mexFunction alone
# and, on Linux, is bound when it loads (-z now): the loader binds every
# import when the file is opened, even for a host that opens it for lazy
# binding, so a host or library that lacks a function it calls stops the
# file from loading instead of ending the process at that call ("symbol
# lookup error").
function(kiv_mex_target target name flavour folder)
  add_library(${target} MODULE ${ARGN})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/frame)
  target_compile_options(${target} PRIVATE ${KIV_WARNINGS})
  # The run path is the one the file is installed with, in the build tree
  # too: none, or $ORIGIN for a gateway. The stand-in host of the tests has
  # its libmx and libmex loaded before it opens a MEX file, as MATLAB has.
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${name} PREFIX ""
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    BUILD_WITH_INSTALL_RPATH ON)
  if(WIN32)
    # MinGW's C, C++ and thread runtimes are linked in (-static), so the file
    # needs only the DLLs it calls and Windows' own. Nothing is exported
    # unless marked: mexFunction alone is.
    target_compile_definitions(${target} PRIVATE __USE_MINGW_ANSI_STDIO=1)
    target_link_options(${target} PRIVATE -static -Wl,--exclude-all-symbols)
  else()
    target_link_options(${target} PRIVATE -Wl,--version-script=${PROJECT_SOURCE_DIR}/frame/exports.map -Wl,-z,now)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/frame/exports.map)
  endif()
  if(flavour STREQUAL matlab)
    kiv_hold_to_baseline(${target})
    set_target_properties(${target} PROPERTIES SUFFIX ${KIV_MATLAB_SUFFIX}
      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${folder}
      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${folder})
    target_link_libraries(${target} PRIVATE kiv_libmx_import kiv_libmex_import)
    install(TARGETS ${target} LIBRARY DESTINATION ${folder} RUNTIME DESTINATION ${folder})
  else()
    set_target_properties(${target} PROPERTIES SUFFIX .mex LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${folder})
    target_compile_definitions(${target} PRIVATE KIV_FLAVOUR_OCTAVE)
    # Octave's headers are not ours to hold to our warnings. Octave serves
    # the mx and mex functions itself when it loads the file.
    target_include_directories(${target} SYSTEM PRIVATE ${KIV_OCTAVE_INCLUDE} ${KIV_OCTAVE_INCLUDE}/..)
    install(TARGETS ${target} LIBRARY DESTINATION ${folder})
  endif()
endfunction()

# The flavours this build makes: matlab, and octave when Octave's headers
# were found.
set(KIV_FLAVOURS matlab)
if(KIV_BUILD_OCTAVE)
  list(APPEND KIV_FLAVOURS octave)
endif()

# One flavour of a gateway: the frame's entry with it, bound to KivControl
# by name at load time, finding KivControl beside itself.
function(kiv_gateway_target target name flavour source)
  kiv_mex_target(${target} ${name} ${flavour} ${flavour} ${source} ${PROJECT_SOURCE_DIR}/frame/entry.cpp)
  target_compile_definitions(${target} PRIVATE KIV_GATEWAY_NAME="${name}")
  set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "$ORIGIN")
  target_link_libraries(${target} PRIVATE KivControl)
  if(WIN32)
    # KivControl's variables must be reached through __declspec(dllimport):
    # the linker may not patch data references at load time instead
    # (auto-import).
    target_link_options(${target} PRIVATE -Wl,--disable-auto-import)
  else()
    target_link_options(${target} PRIVATE -Wl,--enable-new-dtags)
  endif()
endfunction()

set(KIV_GATEWAYS "" CACHE INTERNAL "")

# kiv_add_gateway(<name> <source>): the MEX file <name> in each flavour,
# with its help file beside it and its place in the Octave package.
function(kiv_add_gateway name source)
  foreach(flavour IN LISTS KIV_FLAVOURS)
    kiv_gateway_target(${name}_${flavour} ${name} ${flavour} ${CMAKE_CURRENT_SOURCE_DIR}/${source})
  endforeach()
  set(KIV_GATEWAYS ${KIV_GATEWAYS} ${name} CACHE INTERNAL "")

  # The Octave package builds every source of its src/ folder into a MEX
  # file of the same name; its INDEX lists the function under the
  # subsystem folder's name.
  kiv_add_to_octave_package(src ${CMAKE_CURRENT_SOURCE_DIR}/${source})
  get_filename_component(category ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  kiv_add_to_octave_index(${category} ${name})

  # The help file goes beside the MEX file, so that `help <name>` works;
  # calls still run the MEX file, which MATLAB and Octave call ahead of a
  # .m file in the same folder. The help file's body runs only where no MEX
  # file of the host is there, and raises kiv:<name>:notLoaded.
  kiv_add_beside_gateways(${CMAKE_CURRENT_SOURCE_DIR}/${name}.m)
endfunction()

# Copies a file into each flavour's folder at configure time and installs it
# there; kiv_add_beside_gateways(<file> <subfolder>) puts it in that
# subfolder of each (a private/ folder of MATLAB functions, say).
function(kiv_add_beside_gateways file)
  get_filename_component(file_name ${file} NAME)
  set(into "")
  if(ARGC GREATER 1)
    set(into "/${ARGV1}")
  endif()
  configure_file(${file} ${KIV_MATLAB_DIR}${into}/${file_name} COPYONLY)
  install(FILES ${file} DESTINATION matlab${into})
  if(KIV_BUILD_OCTAVE)
    configure_file(${file} ${KIV_OCTAVE_DIR}${into}/${file_name} COPYONLY)
    install(FILES ${file} DESTINATION octave${into})
  endif()
endfunction()

# Puts files into the Octave package's source tree (scripts/release.sh
# makes the package from it) at `destination`, a folder of the package.
function(kiv_add_to_octave_package destination)
  install(FILES ${ARGN} DESTINATION ${destination} COMPONENT octave-package EXCLUDE_FROM_ALL)
endfunction()

# Lists function `name` in the Octave package's INDEX under `category`.
function(kiv_add_to_octave_index category name)
  set_property(GLOBAL APPEND PROPERTY KIV_OCTAVE_INDEX "${category}|${name}")
endfunction()

# kiv_add_tool_mex(<name> SOURCES ... [SUBDIR <folder>] [INCLUDES ...]
# [LIBRARIES ...]): a tool's MEX file <name> in each flavour folder (or in
# its <folder>, such as private), as the targets <name>_matlab and
# <name>_octave. Like a gateway it exports mexFunction alone and is bound at
# load; unlike one it links no KivControl.
function(kiv_add_tool_mex name)
  cmake_parse_arguments(PARSE_ARGV 1 tool "" "SUBDIR" "SOURCES;INCLUDES;LIBRARIES")
  foreach(flavour IN LISTS KIV_FLAVOURS)
    set(folder ${flavour})
    if(tool_SUBDIR)
      string(APPEND folder /${tool_SUBDIR})
    endif()
    kiv_mex_target(${name}_${flavour} ${name} ${flavour} ${folder} ${tool_SOURCES})
    target_include_directories(${name}_${flavour} PRIVATE ${PROJECT_SOURCE_DIR}/tools/common ${tool_INCLUDES})
    target_link_libraries(${name}_${flavour} PRIVATE ${tool_LIBRARIES})
  endforeach()
endfunction()

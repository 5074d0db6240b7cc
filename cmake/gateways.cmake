# kiv_add_gateway(<name> <source>): the MEX file <name> in each flavour.
# It exports mexFunction alone and binds KivControl, libmx and libmex by
# name at load time, finding KivControl beside itself.

function(kiv_gateway_target target name source)
  add_library(${target} MODULE ${source} ${PROJECT_SOURCE_DIR}/frame/entry.cpp)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/frame)
  target_compile_definitions(${target} PRIVATE KIV_GATEWAY_NAME="${name}")
  target_compile_options(${target} PRIVATE ${KIV_WARNINGS})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${name} PREFIX ""
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "$ORIGIN")
  target_link_libraries(${target} PRIVATE KivControl)
  if(WIN32)
    # MinGW's C, C++ and thread runtimes are linked in (-static), so the file
    # needs only KivControl.dll, libmx.dll, libmex.dll and Windows' own DLLs.
    # Nothing is exported unless marked: mexFunction alone is. KivControl's
    # variables must be reached through __declspec(dllimport): the linker
    # may not patch data references at load time instead (auto-import).
    target_compile_definitions(${target} PRIVATE __USE_MINGW_ANSI_STDIO=1)
    target_link_options(${target} PRIVATE -static -Wl,--exclude-all-symbols -Wl,--disable-auto-import)
  else()
    # -z now: the loader binds every import when the file is opened, even
    # for a host that opens it for lazy binding, so a KivControl that lacks
    # an operation stops the file from loading instead of ending the
    # process at the first call ("symbol lookup error").
    target_link_options(${target} PRIVATE
      -Wl,--version-script=${PROJECT_SOURCE_DIR}/frame/exports.map -Wl,--enable-new-dtags -Wl,-z,now)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/frame/exports.map)
  endif()
endfunction()

set(KIV_GATEWAYS "" CACHE INTERNAL "")

function(kiv_add_gateway name source)
  kiv_gateway_target(${name}_matlab ${name} ${CMAKE_CURRENT_SOURCE_DIR}/${source})
  set_target_properties(${name}_matlab PROPERTIES SUFFIX ${KIV_MATLAB_SUFFIX}
    LIBRARY_OUTPUT_DIRECTORY ${KIV_MATLAB_DIR} RUNTIME_OUTPUT_DIRECTORY ${KIV_MATLAB_DIR})
  target_link_libraries(${name}_matlab PRIVATE kiv_libmx_import kiv_libmex_import)

  if(KIV_BUILD_OCTAVE)
    kiv_gateway_target(${name}_octave ${name} ${CMAKE_CURRENT_SOURCE_DIR}/${source})
    set_target_properties(${name}_octave PROPERTIES SUFFIX .mex LIBRARY_OUTPUT_DIRECTORY ${KIV_OCTAVE_DIR})
    target_compile_definitions(${name}_octave PRIVATE KIV_FLAVOUR_OCTAVE)
    # Octave's headers are not ours to hold to our warnings.
    target_include_directories(${name}_octave SYSTEM PRIVATE ${KIV_OCTAVE_INCLUDE} ${KIV_OCTAVE_INCLUDE}/..)
    # Octave serves the mx and mex functions itself when it loads the file.
  endif()
  set(KIV_GATEWAYS ${KIV_GATEWAYS} ${name} CACHE INTERNAL "")

  # The Octave package builds every source of its src/ folder into a MEX
  # file of the same name; its INDEX lists the function under the
  # subsystem folder's name.
  kiv_add_to_octave_package(src ${CMAKE_CURRENT_SOURCE_DIR}/${source})
  get_filename_component(category ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  kiv_add_to_octave_index(${category} ${name})

  # The comment-only help file goes beside the MEX file, so that
  # `help <name>` works; calls still run the MEX file.
  kiv_add_beside_gateways(${CMAKE_CURRENT_SOURCE_DIR}/${name}.m)
  install(TARGETS ${name}_matlab LIBRARY DESTINATION matlab RUNTIME DESTINATION matlab)
  if(KIV_BUILD_OCTAVE)
    install(TARGETS ${name}_octave LIBRARY DESTINATION octave)
  endif()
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
# load, so a host without one of the mx or mex functions it calls refuses
# it when it loads, not at that call; unlike one it links no KivControl.
function(kiv_add_tool_mex name)
  cmake_parse_arguments(PARSE_ARGV 1 tool "" "SUBDIR" "SOURCES;INCLUDES;LIBRARIES")
  set(flavours matlab)
  if(KIV_BUILD_OCTAVE)
    list(APPEND flavours octave)
  endif()
  foreach(flavour IN LISTS flavours)
    set(target ${name}_${flavour})
    set(destination ${flavour})
    if(tool_SUBDIR)
      string(APPEND destination /${tool_SUBDIR})
    endif()
    add_library(${target} MODULE ${tool_SOURCES})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/frame ${PROJECT_SOURCE_DIR}/tools/common
                                                 ${tool_INCLUDES})
    target_compile_options(${target} PRIVATE ${KIV_WARNINGS})
    target_link_libraries(${target} PRIVATE ${tool_LIBRARIES})
    set_target_properties(${target} PROPERTIES
      OUTPUT_NAME ${name} PREFIX ""
      CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    if(WIN32)
      target_compile_definitions(${target} PRIVATE __USE_MINGW_ANSI_STDIO=1)
      target_link_options(${target} PRIVATE -static -Wl,--exclude-all-symbols)
    else()
      target_link_options(${target} PRIVATE -Wl,--version-script=${PROJECT_SOURCE_DIR}/frame/exports.map -Wl,-z,now)
      set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/frame/exports.map)
    endif()
    if(flavour STREQUAL matlab)
      set_target_properties(${target} PROPERTIES SUFFIX ${KIV_MATLAB_SUFFIX}
        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${destination}
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${destination})
      target_link_libraries(${target} PRIVATE kiv_libmx_import kiv_libmex_import)
      install(TARGETS ${target} LIBRARY DESTINATION ${destination} RUNTIME DESTINATION ${destination})
    else()
      set_target_properties(${target} PROPERTIES SUFFIX .mex LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${destination})
      target_compile_definitions(${target} PRIVATE KIV_FLAVOUR_OCTAVE)
      target_include_directories(${target} SYSTEM PRIVATE ${KIV_OCTAVE_INCLUDE} ${KIV_OCTAVE_INCLUDE}/..)
      install(TARGETS ${target} LIBRARY DESTINATION ${destination})
    endif()
  endforeach()
endfunction()

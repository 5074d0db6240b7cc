# The Linux files of the MATLAB flavour load in every MATLAB of this API,
# on the oldest Linux those releases run on: MATLAB loads its own
# libstdc++.so.6 ahead of the system's, and a file that asks for a newer
# GLIBCXX, CXXABI or GLIBC version than that process has does not load.
# kiv_hold_to_baseline(<target>) builds a file that needs none past
# cmake/linux-baseline.txt, whatever the compiler here would otherwise ask:
#   - the C++ runtime: the file links a stub of libstdc++.so.6 that holds
#     only the symbols of the oldest supported one, then libstdc++.a for
#     the rest (std::to_chars, the C++11 string, sized delete), which goes
#     into the file itself, hidden (--exclude-libs). So everything that
#     must be one per process stays the process's own: exceptions are
#     thrown and caught by MATLAB's runtime, and one the library throws
#     reaches the gateway's handler as before; operator new and delete
#     are the process's;
#   - glibc: each function that glibc gave a newer version is called at
#     its older version, from the file's code (glibc-versions.h, included
#     into every source) and from what it takes of libstdc++.a (a hidden
#     jump to it), and what older systems only had inline or not at all
#     (fstat, __libc_single_threaded) is defined in the file
#     (linux-baseline.c);
#   - dlopen and pthread_create lived in libdl.so.2 and libpthread.so.0
#     before glibc 2.34: each file names both as NEEDED, so that it finds
#     them there.
# tests/check_deliverables.sh checks every ELF file of the flavour against
# the limits. A sanitizer build takes its runtime from the program and is
# built as it is (KIV_LINUX_BASELINE OFF); so is the Octave flavour, which
# is built for the Octave it is installed with.
# The limits, KIV_BASELINE_GLIBC and so on, for the bundles' READMEs too.
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/linux-baseline.txt kiv_baseline_lines REGEX "^[A-Z]+ [0-9.]+$")
foreach(line IN LISTS kiv_baseline_lines)
  string(REPLACE " " ";" line ${line})
  list(GET line 0 family)
  list(GET line 1 version)
  set(KIV_BASELINE_${family} ${version})
endforeach()

if(NOT WIN32 AND NOT KIV_SANITIZE AND CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(kiv_baseline_default ON)
else()
  set(kiv_baseline_default OFF)
endif()
option(KIV_LINUX_BASELINE "Build the Linux MATLAB files to load on the oldest supported Linux (cmake/linux-baseline.txt)"
       ${kiv_baseline_default})
if(KIV_LINUX_BASELINE AND (WIN32 OR KIV_SANITIZE OR NOT CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64"))
  message(FATAL_ERROR "KIV_LINUX_BASELINE is for x86-64 Linux builds without sanitizers")
endif()

if(KIV_LINUX_BASELINE)
  set(kiv_baseline_dir ${CMAKE_BINARY_DIR}/linux-baseline)
  set(kiv_baseline_inputs "")
  foreach(file IN ITEMS libstdc++.so.6 libstdc++.a libc.so.6 libm.so.6)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${file}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
      message(FATAL_ERROR "${CMAKE_CXX_COMPILER} has no ${file}, which KIV_LINUX_BASELINE needs: "
                          "install it, or configure with -DKIV_LINUX_BASELINE=OFF")
    endif()
    get_filename_component(path ${path} REALPATH)
    list(APPEND kiv_baseline_inputs ${path})
  endforeach()
  if(NOT CMAKE_READELF OR NOT CMAKE_AR)
    message(FATAL_ERROR "readelf or ar not found, which KIV_LINUX_BASELINE needs")
  endif()
  set(kiv_baseline_script ${PROJECT_SOURCE_DIR}/cmake/linux-baseline.sh)
  set(kiv_baseline_limits ${PROJECT_SOURCE_DIR}/cmake/linux-baseline.txt)
  set(kiv_baseline_compat ${PROJECT_SOURCE_DIR}/cmake/linux-baseline.c)
  execute_process(COMMAND bash ${kiv_baseline_script} ${kiv_baseline_dir} ${CMAKE_C_COMPILER} ${CMAKE_READELF}
                          ${CMAKE_AR} ${kiv_baseline_limits} ${kiv_baseline_compat} ${kiv_baseline_inputs}
                  RESULT_VARIABLE kiv_baseline_result)
  if(NOT kiv_baseline_result EQUAL 0)
    message(FATAL_ERROR "cmake/linux-baseline.sh failed")
  endif()
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${kiv_baseline_script} ${kiv_baseline_limits} ${kiv_baseline_compat} ${kiv_baseline_inputs})
endif()

function(kiv_hold_to_baseline target)
  if(NOT KIV_LINUX_BASELINE)
    return()
  endif()
  target_compile_options(${target} PRIVATE "SHELL:-include ${kiv_baseline_dir}/glibc-versions.h")
  # -L first: the compiler's own -lstdc++, at the end of the link, finds the
  # linker script there.
  target_link_options(${target} PRIVATE -L${kiv_baseline_dir} -Wl,--exclude-libs,libstdc++.a
    -Wl,--push-state,--no-as-needed,-l:libdl.so.2,-l:libpthread.so.0,--pop-state)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
               ${kiv_baseline_dir}/libstdc++.so ${kiv_baseline_dir}/libstdc++-baseline.so
               ${kiv_baseline_dir}/libkiv-glibc-baseline.a)
endfunction()

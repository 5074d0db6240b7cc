# What a release is made of. scripts/release.sh installs a build tree
# (cmake --install) and archives what lands there:
#   - each flavour folder (matlab/, octave/) becomes one bundle, so every
#     file that an install rule puts into a flavour folder is in its bundle;
#     this file adds the bundle's README.md, LICENSE and CHANGELOG.md;
#   - the component octave-package, installed on its own, is the source
#     tree of the Octave package (see packaging/octave/).
# The top of the install prefix gets the project's README, licence and
# changelog.

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION .)

set(KIV_RELEASE_DIR ${CMAKE_BINARY_DIR}/release)
if(WIN32)
  set(kiv_platform win64)
  set(kiv_bundles "matlab kivcontrol-${PROJECT_VERSION}-win64 zip")
else()
  set(kiv_platform linux-${CMAKE_SYSTEM_PROCESSOR})
  set(kiv_bundles "matlab kivcontrol-${PROJECT_VERSION}-${kiv_platform}-matlab tar.gz")
  if(KIV_BUILD_OCTAVE)
    list(APPEND kiv_bundles "octave kivcontrol-${PROJECT_VERSION}-${kiv_platform}-octave tar.gz")
  endif()
endif()

# kiv_bundle_documents(<flavour folder> <README template>)
function(kiv_bundle_documents flavour template)
  set(KIV_BUNDLE kivcontrol-${PROJECT_VERSION}-${kiv_platform})
  if(NOT WIN32)
    string(APPEND KIV_BUNDLE -${flavour})
  endif()
  configure_file(${template} ${KIV_RELEASE_DIR}/${flavour}/README.md @ONLY)
  install(FILES ${KIV_RELEASE_DIR}/${flavour}/README.md ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
          DESTINATION ${flavour})
endfunction()

if(WIN32)
  kiv_bundle_documents(matlab ${PROJECT_SOURCE_DIR}/packaging/README-win64.md.in)
else()
  kiv_bundle_documents(matlab ${PROJECT_SOURCE_DIR}/packaging/README-linux-matlab.md.in)
  if(KIV_BUILD_OCTAVE)
    kiv_bundle_documents(octave ${PROJECT_SOURCE_DIR}/packaging/README-linux-octave.md.in)
  endif()
endif()

# What scripts/release.sh reads: the version, the tools that split off
# debug information, and one line per bundle (flavour folder, bundle name,
# archive format).
if(NOT CMAKE_OBJCOPY)
  message(FATAL_ERROR "objcopy not found: the release's binaries cannot be stripped")
endif()
string(REPLACE ";" "\n" kiv_bundle_lines "${kiv_bundles}")
file(WRITE ${KIV_RELEASE_DIR}/bundles.txt "${kiv_bundle_lines}\n")
file(WRITE ${KIV_RELEASE_DIR}/release.env
  "KIV_VERSION=${PROJECT_VERSION}\nKIV_RELEASE_DATE=${KIV_RELEASE_DATE}\nKIV_OBJCOPY=${CMAKE_OBJCOPY}\n")

# The Octave package's source tree. Its inst/ folder is filled by
# scripts/release.sh from the installed octave/ folder (everything there
# but the binaries, which pkg install builds from src/).
if(NOT WIN32)
  set(kiv_package ${KIV_RELEASE_DIR}/octave-package)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/octave/DESCRIPTION.in ${kiv_package}/DESCRIPTION @ONLY)
  # The package's README: at the top of the archive, and in inst/ (put
  # there by scripts/release.sh), so that it is installed with the package.
  configure_file(${PROJECT_SOURCE_DIR}/packaging/octave/README.md.in ${kiv_package}/README.md @ONLY)

  # INDEX: each category, in the order of its first function, with its
  # functions; written when the whole tree is configured, so that it holds
  # every kiv_add_to_octave_index of any folder.
  kiv_add_to_octave_index(demo demo_trial)
  kiv_add_to_octave_index(demo fixation_trial)
  kiv_add_to_octave_index(demo test_demo_trial)
  kiv_add_to_octave_index(demo replay_session)
  kiv_add_to_octave_index(installation kivsetup)
  function(kiv_write_octave_index file)
    get_property(index GLOBAL PROPERTY KIV_OCTAVE_INDEX)
    set(text "kivcontrol >> KivControl MEX gateways\n")
    set(categories "")
    foreach(entry IN LISTS index)
      string(REGEX REPLACE "\\|.*$" "" category ${entry})
      list(APPEND categories ${category})
    endforeach()
    list(REMOVE_DUPLICATES categories)
    foreach(category IN LISTS categories)
      string(SUBSTRING ${category} 0 1 first)
      string(SUBSTRING ${category} 1 -1 rest)
      string(TOUPPER ${first} first)
      string(APPEND text "${first}${rest}\n")
      foreach(entry IN LISTS index)
        if(entry MATCHES "^${category}\\|(.*)$")
          string(APPEND text " ${CMAKE_MATCH_1}\n")
        endif()
      endforeach()
    endforeach()
    file(WRITE ${file} ${text})
  endfunction()
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL kiv_write_octave_index ${kiv_package}/INDEX)

  kiv_add_to_octave_package(. ${kiv_package}/DESCRIPTION ${kiv_package}/INDEX ${kiv_package}/README.md)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME COPYING
          COMPONENT octave-package EXCLUDE_FROM_ALL)
  install(FILES ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION . RENAME NEWS
          COMPONENT octave-package EXCLUDE_FROM_ALL)
  kiv_add_to_octave_package(src ${PROJECT_SOURCE_DIR}/packaging/octave/Makefile
                                ${PROJECT_SOURCE_DIR}/packaging/octave/kivcontrol-tst)
  file(GLOB kiv_frame CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/frame/*.h)
  kiv_add_to_octave_package(src/frame ${kiv_frame}
    ${PROJECT_SOURCE_DIR}/frame/entry.cpp ${PROJECT_SOURCE_DIR}/frame/exports.map)
  file(GLOB kiv_simboard CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/simboard/*.cpp ${PROJECT_SOURCE_DIR}/simboard/*.h)
  kiv_add_to_octave_package(src/simboard ${kiv_simboard})
  kiv_add_to_octave_package(src/render ${PROJECT_SOURCE_DIR}/render/render.cpp ${PROJECT_SOURCE_DIR}/render/render.h)
endif()

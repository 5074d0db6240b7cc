# Cross-builds the Windows flavour (64-bit .mexw64, KivControl.dll and the
# stand-in host as DLLs) with Debian's x86_64-w64-mingw32 toolchain:
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
#
# The posix thread model of the compiler is used: its libstdc++ is the
# complete one (std::thread, std::mutex, std::condition_variable), the
# flavour MinGW-w64 distributions for Windows ship. Its one extra runtime,
# winpthread, is linked statically like libgcc and libstdc++, so nothing
# of MinGW's has to be shipped with the files.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KIV_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KIV_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KIV_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KIV_MINGW_TRIPLET}-windres)
# CMake finds the matching dlltool, objdump and strip by the same prefix.

# Headers and libraries come from the MinGW-w64 tree only; build tools
# (cmake, bash) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${KIV_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

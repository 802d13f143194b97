# Cross-build for 32-bit Windows with Debian's mingw-w64, posix thread model
# (std::mutex and std::thread over winpthreads):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(VT_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${VT_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VT_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VT_MINGW_TRIPLET}-windres)
set(CMAKE_DLLTOOL ${VT_MINGW_TRIPLET}-dlltool)
set(CMAKE_OBJDUMP ${VT_MINGW_TRIPLET}-objdump)
set(CMAKE_NM ${VT_MINGW_TRIPLET}-nm)

set(CMAKE_FIND_ROOT_PATH /usr/${VT_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# SSE2 arithmetic instead of the x87 unit, so that floating-point results are
# those of the 64-bit builds.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
# The compiler's runtime (libgcc, libstdc++, winpthreads) is linked in, so the
# binaries need nothing but system DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

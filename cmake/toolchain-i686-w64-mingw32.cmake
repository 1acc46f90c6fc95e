# Cross build for 32-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-i686).
# The -posix compilers give std::thread and std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(LOCALPLAYER_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${LOCALPLAYER_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LOCALPLAYER_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${LOCALPLAYER_MINGW_TRIPLET}-windres)

# Libraries, headers and packages come from the target's root and from the
# caller's prefixes (such as an installed LocalPlayer); programs from the host.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${LOCALPLAYER_MINGW_TRIPLET} ${CMAKE_PREFIX_PATH})
list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler runtime (libgcc, libstdc++, winpthread) goes into every
# executable and DLL, so nothing from the toolchain has to be shipped.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

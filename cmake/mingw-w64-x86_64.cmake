# Windows x86_64 with Debian's MinGW-w64 (POSIX thread model, so std::thread and std::mutex work).
# The libraries come from KORVALEN_WINDOWS_PREFIX, built by scripts/build-windows.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KORVALEN_MINGW x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${KORVALEN_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORVALEN_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${KORVALEN_MINGW}-windres)
set(CMAKE_AR /usr/bin/${KORVALEN_MINGW}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/${KORVALEN_MINGW}-ranlib CACHE FILEPATH "")

if(NOT KORVALEN_WINDOWS_PREFIX)
  message(FATAL_ERROR "set KORVALEN_WINDOWS_PREFIX to the folder scripts/build-windows.sh built the libraries into")
endif()
# try_compile reads this file again in a fresh project; without this it would not see the prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KORVALEN_WINDOWS_PREFIX)

# Libraries and headers only from the prefix and from MinGW's own tree (with libz-mingw-w64-dev).
set(CMAKE_FIND_ROOT_PATH ${KORVALEN_WINDOWS_PREFIX} /usr/${KORVALEN_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must never answer with the Linux libraries; --static adds Libs.private
# (glfw3 needs gdi32 that way), as every library here is a static one.
set(ENV{PKG_CONFIG_LIBDIR}
    "${KORVALEN_WINDOWS_PREFIX}/lib/pkgconfig:${KORVALEN_WINDOWS_PREFIX}/share/pkgconfig:/usr/${KORVALEN_MINGW}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(PKG_CONFIG_ARGN "--static" CACHE STRING "extra pkg-config arguments")

# One .exe that needs nothing but Windows' own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test discovery and the tests themselves run the .exe files through Wine.
find_program(KORVALEN_WINE wine)
if(KORVALEN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KORVALEN_WINE})
endif()

# libz-mingw-w64-dev ships libz.a beside the import library libz.dll.a; take the static one.
set(CMAKE_USER_MAKE_RULES_OVERRIDE ${CMAKE_CURRENT_LIST_DIR}/mingw-static-libraries.cmake)

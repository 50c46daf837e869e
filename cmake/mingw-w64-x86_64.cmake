# Cross build for 64-bit Windows from Debian 12 with mingw-w64's -posix compilers (they have
# std::thread and std::mutex through winpthreads). Programs built here run under wine, which
# CTest uses as the emulator. The dependencies come from scripts/windows/build-deps.sh,
# installed under QELT_WINDOWS_DEPS (default: build-windows/deps beside this file's project).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QELT_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QELT_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QELT_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QELT_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${QELT_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "archiver")
set(CMAKE_RANLIB ${QELT_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "archive indexer")
set(CMAKE_DLLTOOL ${QELT_MINGW_TRIPLE}-dlltool CACHE FILEPATH "import library maker")
set(CMAKE_OBJDUMP ${QELT_MINGW_TRIPLE}-objdump CACHE FILEPATH "object file dumper")

# Where the cross-built dependencies live; try_compile projects see the same value.
if(NOT QELT_WINDOWS_DEPS)
  if(DEFINED ENV{QELT_WINDOWS_DEPS})
    set(QELT_WINDOWS_DEPS "$ENV{QELT_WINDOWS_DEPS}")
  else()
    get_filename_component(QELT_WINDOWS_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build-windows/deps" ABSOLUTE)
  endif()
endif()
set(QELT_WINDOWS_DEPS "${QELT_WINDOWS_DEPS}" CACHE PATH "prefix of the cross-built dependencies")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QELT_WINDOWS_DEPS)

# Headers, libraries and CMake packages only from the mingw sysroot and the dependency prefix;
# programs (python3, objdump) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${QELT_MINGW_TRIPLE} "${QELT_WINDOWS_DEPS}")
set(CMAKE_PREFIX_PATH "${QELT_WINDOWS_DEPS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config reads the dependency prefix's .pc files only, never the build machine's own.
set(ENV{PKG_CONFIG_LIBDIR} "${QELT_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Windows programs built here run under wine (Debian's wine package). The project wraps it in
# a script that keeps wine's state inside the build tree and its debug output quiet.
find_program(QELT_WINE NAMES wine wine64)
if(QELT_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${QELT_WINE}")
endif()

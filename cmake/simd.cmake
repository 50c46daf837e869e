# SLEEF and the engine's vector kernels.
#
# SLEEF gives the engine its exponential and real power (the deterministic functions, the same
# bits on every processor and with every C library). It is found through pkg-config, so that a
# cross build supplies its own copy by pointing PKG_CONFIG_LIBDIR (or PKG_CONFIG_PATH) at its
# prefix; without pkg-config, by header and library in CMAKE_PREFIX_PATH.
#
# On Linux SLEEF is required. A Windows build takes it when scripts/windows/build-deps.sh could
# build it; without it (QELT_HAVE_SLEEF false) the engine has only its one-element kernel, with
# the C runtime's exp and pow, whose last bit may differ from SLEEF's and from one C runtime to
# another. The choice lives in src/core/elementary.h alone, which sees QELT_HAVE_SLEEF as 1 or 0
# and is the one home of the elementary functions of the engine and of the qelt command.
#
# QELT_USE_SLEEF=OFF (Windows only) builds the way without SLEEF even where it is there, so that CI
# builds and tests that way too while Debian's archive serves SLEEF's source.
option(QELT_USE_SLEEF "Windows: take SLEEF where it is found (OFF: build as if it were not there)" ON)
if(NOT QELT_USE_SLEEF AND NOT WIN32)
  message(FATAL_ERROR "QELT_USE_SLEEF=OFF is for Windows builds only: on Linux the engine needs SLEEF")
endif()
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND AND QELT_USE_SLEEF)
  pkg_check_modules(SLEEF QUIET IMPORTED_TARGET sleef)
endif()
add_library(qelt_sleef INTERFACE)
if(NOT QELT_USE_SLEEF)
  set(QELT_HAVE_SLEEF FALSE)
  set(QELT_SLEEF_ABSENT "SLEEF left out (QELT_USE_SLEEF=OFF)")
elseif(TARGET PkgConfig::SLEEF)
  target_link_libraries(qelt_sleef INTERFACE PkgConfig::SLEEF)
  set(QELT_HAVE_SLEEF TRUE)
else()
  find_path(QELT_SLEEF_INCLUDE_DIR sleef.h)
  find_library(QELT_SLEEF_LIBRARY sleef)
  if(QELT_SLEEF_INCLUDE_DIR AND QELT_SLEEF_LIBRARY)
    target_include_directories(qelt_sleef INTERFACE ${QELT_SLEEF_INCLUDE_DIR})
    target_link_libraries(qelt_sleef INTERFACE ${QELT_SLEEF_LIBRARY})
    set(QELT_HAVE_SLEEF TRUE)
  elseif(WIN32)
    set(QELT_HAVE_SLEEF FALSE)
    set(QELT_SLEEF_ABSENT "SLEEF not found")
  else()
    message(FATAL_ERROR "SLEEF not found (sleef.h and libsleef; Debian's package libsleef-dev): the engine's "
                        "exponential and power come from it on Linux. Install it or point CMAKE_PREFIX_PATH at it.")
  endif()
endif()
if(QELT_HAVE_SLEEF)
  target_compile_definitions(qelt_sleef INTERFACE QELT_HAVE_SLEEF=1)
  message(STATUS "SLEEF found: the engine's exponential and power are SLEEF's deterministic ones, "
                 "with the scalar, SSE2, AVX and AVX-512 kernels")
else()
  target_compile_definitions(qelt_sleef INTERFACE QELT_HAVE_SLEEF=0)
  message(WARNING "${QELT_SLEEF_ABSENT}: this build's engine uses the C runtime's exp and pow in its one-element "
                  "kernel only (no vector kernels). Its results can differ from a build with SLEEF in the last "
                  "bits where an exponential rounds differently (see docs/windows.md).")
endif()

# The elementary functions (src/core/elementary.h, header only): SLEEF's deterministic ones for
# the engine and for the qelt command's simulation and distribution alike.
add_library(qelt_elementary INTERFACE)
target_include_directories(qelt_elementary INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(qelt_elementary INTERFACE qelt_sleef)

# The rule that chooses the vector width (src/core/vector_width.cpp): one small library, linked
# into the engine (libqelt.so) and into the qelt command's distribution alike.
add_library(qelt_vector_width STATIC src/core/vector_width.cpp)
target_include_directories(qelt_vector_width PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(qelt_vector_width PRIVATE qelt_options)
set_target_properties(qelt_vector_width PROPERTIES POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden
                                                   VISIBILITY_INLINES_HIDDEN ON)

# The kernels this build has: the one-element kernel always, the vector ones with SLEEF.
set(QELT_SIMD_SOURCES src/engine/simd/arrhenius_scalar.cpp src/engine/simd/dispatch.cpp)
if(QELT_HAVE_SLEEF)
  list(APPEND QELT_SIMD_SOURCES src/engine/simd/arrhenius_sse2.cpp src/engine/simd/arrhenius_avx.cpp
                                src/engine/simd/arrhenius_avx512.cpp)
endif()

# The compiler flags of each vector width, in this one place: the rest of the build targets
# the x86-64 baseline and no -march, and each kernel is its own translation unit compiled for
# its instruction set; the engine picks one at run time by what the processor runs. A
# toolchain that needs more for a width (an assembler option for the moves of 32- and 64-byte
# vectors, say) sets the variable.
set(QELT_SIMD_FLAGS_SSE2 "-msse2" CACHE STRING "Compiler flags of the SSE2 rate-constant kernel")
set(QELT_SIMD_FLAGS_AVX "-mavx" CACHE STRING "Compiler flags of the AVX rate-constant kernel")
set(QELT_SIMD_FLAGS_AVX512 "-mavx512f" CACHE STRING "Compiler flags of the AVX-512 rate-constant kernel")
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/src/engine/simd/arrhenius_sse2.cpp
                            PROPERTIES COMPILE_OPTIONS "${QELT_SIMD_FLAGS_SSE2}")
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/src/engine/simd/arrhenius_avx.cpp
                            PROPERTIES COMPILE_OPTIONS "${QELT_SIMD_FLAGS_AVX}")
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/src/engine/simd/arrhenius_avx512.cpp
                            PROPERTIES COMPILE_OPTIONS "${QELT_SIMD_FLAGS_AVX512}")

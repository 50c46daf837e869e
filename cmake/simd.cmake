# SLEEF and the engine's vector kernels.
#
# SLEEF gives the engine its exponential and real power (the deterministic functions, the same
# bits on every processor and with every C library). It is found through pkg-config, so that a
# cross build supplies its own copy by pointing PKG_CONFIG_LIBDIR (or PKG_CONFIG_PATH) at its
# prefix; without pkg-config, by header and library in CMAKE_PREFIX_PATH.
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(SLEEF QUIET IMPORTED_TARGET sleef)
endif()
add_library(qelt_sleef INTERFACE)
if(TARGET PkgConfig::SLEEF)
  target_link_libraries(qelt_sleef INTERFACE PkgConfig::SLEEF)
else()
  find_path(QELT_SLEEF_INCLUDE_DIR sleef.h REQUIRED)
  find_library(QELT_SLEEF_LIBRARY sleef REQUIRED)
  target_include_directories(qelt_sleef INTERFACE ${QELT_SLEEF_INCLUDE_DIR})
  target_link_libraries(qelt_sleef INTERFACE ${QELT_SLEEF_LIBRARY})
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

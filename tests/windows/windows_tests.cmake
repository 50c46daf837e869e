# Windows only: the DLL's export and import tables, and, with run-time host binding, a host
# written in C that provides the host's names from its own executable.
if(QELT_HOST_RUNTIME_BINDING)
  set(QELT_CHECKED_HOST_MODULE "")
else()
  set(QELT_CHECKED_HOST_MODULE ${QELT_HOST_MODULE})
endif()
add_test(NAME qelt_exports_symbol_table
         COMMAND ${CMAKE_COMMAND} -DDLL=$<TARGET_FILE:qelt> -DOBJDUMP=${CMAKE_OBJDUMP}
                 -DHOST_MODULE=${QELT_CHECKED_HOST_MODULE} -P ${CMAKE_CURRENT_LIST_DIR}/check_exports_windows.cmake)

if(QELT_HOST_RUNTIME_BINDING)
  # The C host loads qelt.dll by name; Windows finds it beside the program (both in bin/).
  add_executable(qelt_c_host ${CMAKE_CURRENT_LIST_DIR}/c_host.c)
  target_link_libraries(qelt_c_host PRIVATE qelt_options)
  target_include_directories(qelt_c_host PRIVATE ${PROJECT_SOURCE_DIR}/include)
  add_dependencies(qelt_c_host qelt)
  add_test(NAME qelt_c_host_runs COMMAND qelt_c_host)

  # The same host without SHS_ISPOLY: the library stops the process and names it.
  add_executable(qelt_c_host_incomplete ${CMAKE_CURRENT_LIST_DIR}/c_host.c)
  target_compile_definitions(qelt_c_host_incomplete PRIVATE C_HOST_WITHOUT_ISPOLY)
  target_link_libraries(qelt_c_host_incomplete PRIVATE qelt_options)
  target_include_directories(qelt_c_host_incomplete PRIVATE ${PROJECT_SOURCE_DIR}/include)
  add_dependencies(qelt_c_host_incomplete qelt)
  add_test(NAME qelt_c_host_missing_name_stops
           COMMAND ${CMAKE_COMMAND} "-DPROGRAM=${CMAKE_CROSSCOMPILING_EMULATOR};$<TARGET_FILE:qelt_c_host_incomplete>"
                   "-DEXPECT=no module of this process exports the host name SHS_ISPOLY"
                   -P ${CMAKE_CURRENT_LIST_DIR}/expect_stop.cmake)
endif()

# Against a Linux build of the same sources (QELT_LINUX_BUILD, its build tree): the bit dump of
# many randomised kinetics calls through qelt.dll under wine, compared with the one through
# libqelt.so. With SLEEF in this build every line must be the same bits. Without it the C
# runtime's exp and pow round some arguments differently from SLEEF's (and wine's C runtime
# from Windows' own), so the values may differ where that rounding propagates, within a
# relative QELT_BITS_TOLERANCE of their size; everything else must still be identical. The
# test prints how many values differ and the largest relative difference.
set(QELT_LINUX_BUILD "" CACHE PATH "Windows: a Linux build tree of the same sources, for the bit comparison")
set(QELT_BITS_TOLERANCE 1e-12 CACHE STRING
    "Windows without SLEEF: the largest relative difference allowed against the Linux build's values")
if(QELT_LINUX_BUILD AND EXISTS ${PROJECT_SOURCE_DIR}/tests/bits/qelt_bitdump.cpp)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  if(QELT_HAVE_SLEEF)
    set(tolerance_args "")
  else()
    set(tolerance_args --tolerance ${QELT_BITS_TOLERANCE})
  endif()
  add_test(NAME qelt_bits_match_linux
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/compare_bits.py ${tolerance_args}
                   ${QELT_LINUX_BUILD}/tests/qelt_bitdump ${QELT_LINUX_BUILD}/libqelt.so ${CMAKE_CROSSCOMPILING_EMULATOR}
                   $<TARGET_FILE:qelt_bitdump> $<TARGET_FILE:qelt> ${CMAKE_CURRENT_BINARY_DIR}/bits 1000 1 2 3)
  # Every output of the qelt command (rates in three formats, simulate's results, distributions
  # and final state, CSV and JSON) on every shipped case, against the Linux build's qelt: the
  # same bytes apart from line ends and the library file's name, at every vector width.
  if(TARGET qelt_tool AND EXISTS ${QELT_LINUX_BUILD}/tools/qelt/qelt)
    file(GLOB QELT_SHIPPED_CASES ${PROJECT_SOURCE_DIR}/cases/*.yaml)
    # Known, and not yet mended: CVODE's step control takes the C runtime's pow, which rounds some
    # of its arguments one ulp apart on glibc and on mingw-w64; in three cases that changes a
    # step (docs/windows.md has the figures): the star coupling case's results by 4.8e-7 and its
    # distribution by 3e-4 of a cell at most, the semi-batch case's distribution by 4.2e-6, and
    # the two-site cationic case's distribution, whose tail then holds other bins (reported, not
    # demanded). Everything else must be the same bytes.
    add_test(NAME qelt_outputs_match_linux
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/compare_outputs.py --widths scalar,sse2,avx,avx512
                     --near anionic_star_coupling=1e-3 --near styrene_semibatch_jacket=1e-4
                     --report-only cationic_styrene_two_sites:distribution.csv
                     --report-only cationic_styrene_two_sites:distribution.json
                     ${QELT_LINUX_BUILD}/tools/qelt/qelt ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:qelt_tool>
                     ${CMAKE_CURRENT_BINARY_DIR}/outputs ${QELT_SHIPPED_CASES})
  endif()
endif()

# Installation: the kinetics library, the host stand-in, the qelt command, the public headers,
# the example cases, a CMake package (find_package(qelt) gives qelt::qelt and qelt::simhost)
# and a pkg-config file.
include(CMakePackageConfigHelpers)

set(QELT_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/qelt CACHE STRING
    "Where the CMake package files of qelt are installed (relative to the prefix)")

set_target_properties(qelt PROPERTIES EXPORT_NAME qelt)
set_target_properties(qelt_simhost PROPERTIES EXPORT_NAME simhost)

install(TARGETS qelt qelt_simhost EXPORT qeltTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development  # Windows: the DLLs' import libraries
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(TARGET qelt_tool)
  install(TARGETS qelt_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/include/qelt/qelt.h ${PROJECT_SOURCE_DIR}/include/qelt/host_abi.h
              ${PROJECT_SOURCE_DIR}/simhost/include/qelt/simhost.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qelt COMPONENT development)

# The shipped example cases, listed by name so that a missing one breaks the build.
set(QELT_EXAMPLE_CASES anionic_star_coupling.yaml anionic_styrene_nbuli.yaml cationic_styrene_two_sites.yaml)
list(TRANSFORM QELT_EXAMPLE_CASES PREPEND ${PROJECT_SOURCE_DIR}/cases/)
install(FILES ${QELT_EXAMPLE_CASES} DESTINATION ${CMAKE_INSTALL_DATADIR}/qelt/cases COMPONENT runtime)
install(FILES ${PROJECT_SOURCE_DIR}/docs/case-format.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)

# What the installed library needs at run time beyond the C and C++ runtimes, said where a host's
# installer looks (this package's files and the pkg-config file): on Linux SLEEF's shared library,
# Debian's libsleef3; qelt.dll links SLEEF in and needs nothing else. The symbol-table test
# checks the list against the library's own needs.
if(WIN32)
  set(QELT_RUNTIME_LIBRARIES "")
  set(QELT_RUNTIME_DEBIAN_PACKAGES "")
else()
  set(QELT_RUNTIME_LIBRARIES "libsleef.so.3")
  set(QELT_RUNTIME_DEBIAN_PACKAGES "libsleef3")
endif()

install(EXPORT qeltTargets NAMESPACE qelt:: DESTINATION ${QELT_INSTALL_CMAKEDIR} COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/qeltConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/qeltConfig.cmake
                              INSTALL_DESTINATION ${QELT_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/qeltConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/qeltConfig.cmake ${PROJECT_BINARY_DIR}/qeltConfigVersion.cmake
        DESTINATION ${QELT_INSTALL_CMAKEDIR} COMPONENT development)

# pkg-config: paths relative to the prefix the package is installed under.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(QELT_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
  set(QELT_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(QELT_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(QELT_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
file(RELATIVE_PATH QELT_PC_PREFIX_FROM_PCDIR /_/${CMAKE_INSTALL_LIBDIR}/pkgconfig /_)
string(REGEX REPLACE "/$" "" QELT_PC_PREFIX_FROM_PCDIR "${QELT_PC_PREFIX_FROM_PCDIR}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/qelt.pc.in ${PROJECT_BINARY_DIR}/qelt.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qelt.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

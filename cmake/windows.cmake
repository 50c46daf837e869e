# The Windows build (mingw-w64, usually cross from Debian with cmake/mingw-w64-x86_64.cmake).
#
# qelt.dll exports exactly the seven names of src/exports/qelt.def. A DLL cannot leave the
# host's names for the loader to find anywhere in the process, so they are bound one of two ways:
#   - imported by name from one host module (QELT_HOST_MODULE) through an import library made
#     from src/host/host_module.def.in; the loader binds them when qelt.dll is loaded;
#   - with QELT_HOST_RUNTIME_BINDING, looked up on first use among the modules already loaded
#     in the process, the executable first (a host whose module name is not known here).
# The C and C++ runtimes are linked statically, so qelt.dll needs no DLL but the host module
# and the system's own.

set(QELT_HOST_MODULE "qelt_simhost.dll" CACHE STRING
    "Windows: the host module that qelt.dll imports the host's services and blocks from")
option(QELT_HOST_RUNTIME_BINDING
       "Windows: find the host's services and blocks at run time among the process's modules" OFF)

# The tests load qelt.dll beside the stand-in, which is the host module only under its own name.
set(QELT_STAND_IN_MODULE "qelt_simhost.dll")
if(QELT_BUILD_TESTS AND NOT QELT_HOST_RUNTIME_BINDING AND NOT QELT_HOST_MODULE STREQUAL QELT_STAND_IN_MODULE)
  message(FATAL_ERROR "QELT_HOST_MODULE=${QELT_HOST_MODULE}: this qelt.dll imports the host's names from "
                      "${QELT_HOST_MODULE}, so the tests, whose host is the stand-in ${QELT_STAND_IN_MODULE}, "
                      "cannot load it. Build it with -DQELT_BUILD_TESTS=OFF, or test a build with the default "
                      "QELT_HOST_MODULE or with QELT_HOST_RUNTIME_BINDING=ON.")
endif()

# Programs and DLLs side by side, where Windows looks for a program's DLLs first.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# Static libgcc, libstdc++ and winpthreads in every module, so nothing needs mingw's DLLs.
add_link_options(-static)

# mingw's g++ does not keep the stack 32-byte aligned for AVX spills (GCC bug 54412), so an
# aligned AVX move of a spilled vector can fault. Every aligned vector move is assembled as its
# unaligned form instead (same speed on aligned data, same results): applied to all of the
# project's code (qelt_options), so the AVX paths chosen at run time are covered wherever
# they live. QELT_WINDOWS_AVX_FLAGS is the same flag for code outside the project's targets.
set(QELT_WINDOWS_AVX_FLAGS -Wa,-muse-unaligned-vector-move)

# Programs run under wine when cross-compiling: a wrapper keeps wine's state in the build tree
# (created once, under a lock, on the first run) and its debug channels quiet.
if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR MATCHES "wine")
  set(QELT_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 QELT_WINE_COMMAND)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE @ONLY)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)
endif()

# Import library for the host module: every host name by name from QELT_HOST_MODULE, the
# blocks as data.
function(qelt_windows_host_imports out_var)
  set(def ${CMAKE_BINARY_DIR}/host_module.def)
  set(lib ${CMAKE_BINARY_DIR}/libqelt_host_imports.a)
  configure_file(${PROJECT_SOURCE_DIR}/src/host/host_module.def.in ${def} @ONLY)
  if(NOT CMAKE_DLLTOOL)
    find_program(CMAKE_DLLTOOL NAMES ${QELT_MINGW_TRIPLE}-dlltool dlltool REQUIRED)
  endif()
  add_custom_command(OUTPUT ${lib}
                     COMMAND ${CMAKE_DLLTOOL} --input-def ${def} --dllname ${QELT_HOST_MODULE} --output-lib ${lib}
                     DEPENDS ${def}
                     COMMENT "Import library for the host module ${QELT_HOST_MODULE}")
  add_custom_target(qelt_host_imports DEPENDS ${lib})
  set(${out_var} ${lib} PARENT_SCOPE)
endfunction()

# The library's code: with run-time binding, its host access resolves the names itself.
function(qelt_windows_core target)
  if(QELT_HOST_RUNTIME_BINDING)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/host/runtime_binding.cpp)
    target_compile_definitions(${target} PUBLIC QELT_HOST_RUNTIME_BINDING)
  endif()
endfunction()

# qelt.dll: the seven exports of the module-definition file, and the host's names bound as
# QELT_HOST_MODULE / QELT_HOST_RUNTIME_BINDING say.
function(qelt_windows_library target)
  set(def ${PROJECT_SOURCE_DIR}/src/exports/qelt.def)
  target_sources(${target} PRIVATE ${def})
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME qelt LINK_DEPENDS ${def})
  if(NOT QELT_HOST_RUNTIME_BINDING)
    qelt_windows_host_imports(imports)
    target_link_libraries(${target} PRIVATE ${imports})
    add_dependencies(${target} qelt_host_imports)
  endif()
endfunction()

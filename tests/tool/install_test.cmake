# Installs the build into a fresh prefix, builds a small consumer against the installed CMake
# package and against the pkg-config file, runs both, and runs the installed qelt command on
# an installed case.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DSANITIZE=ON|OFF -DCXX=... -DCC=...
#         -DGENERATOR=... [-DEMULATOR=... -DTOOLCHAIN=... -DEXE=.exe] -P install_test.cmake
# A cross build (Windows) builds the consumers with its toolchain file and runs the programs
# with its emulator, the installed DLLs found through WINEPATH.
function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGV}\n${out}\n${err}")
  endif()
  set(RUN_OUTPUT "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
# Runs an installed or consumer program: natively, or under the emulator with the installed DLLs.
set(launch)
set(consumer_args)
if(EMULATOR)
  set(launch ${CMAKE_COMMAND} -E env WINEPATH=${prefix}/bin ${EMULATOR})
  set(consumer_args -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -Dqelt_DIR=${prefix}/lib/cmake/qelt)
endif()
file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

foreach(f include/qelt/qelt.h include/qelt/simhost.h bin/qelt${EXE} share/qelt/cases/anionic_styrene_nbuli.yaml)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
file(GLOB_RECURSE pcfile ${prefix}/*/qelt.pc)
file(GLOB_RECURSE configfile ${prefix}/*/qeltConfig.cmake)
if(NOT pcfile OR NOT configfile)
  message(FATAL_ERROR "no pkg-config file or CMake package under ${prefix}")
endif()

set(flags "")
if(SANITIZE)
  set(flags "-fsanitize=address,undefined")
elseif(EMULATOR)
  set(flags "-static")  # the consumers need no mingw runtime DLL, like the project's programs
endif()

# CMake package
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/consumer -B ${WORK_DIR}/consumer -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${flags}"
    "-DCMAKE_EXE_LINKER_FLAGS=${flags}" ${consumer_args})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
run(${launch} ${WORK_DIR}/consumer/qelt_consumer${EXE})
if(NOT RUN_OUTPUT MATCHES "consumer: slot table and stand-in ok")
  message(FATAL_ERROR "consumer output: ${RUN_OUTPUT}")
endif()

# pkg-config
find_program(PKG_CONFIG pkg-config)
if(PKG_CONFIG)
  get_filename_component(pcdir ${pcfile} DIRECTORY)
  run(${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pcdir} ${PKG_CONFIG} --modversion qelt)
  string(STRIP "${RUN_OUTPUT}" version)
  run(${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pcdir} ${PKG_CONFIG} --cflags --libs qelt)
  separate_arguments(pcflags UNIX_COMMAND "${RUN_OUTPUT}")
  separate_arguments(sanflags UNIX_COMMAND "${flags}")
  if(EMULATOR)
    set(sanflags -static-libgcc)  # -static would refuse the DLLs' import libraries
  endif()
  run(${CC} ${sanflags} ${SOURCE_DIR}/consumer/consumer.c ${pcflags} -lqelt_simhost -o ${WORK_DIR}/pc_consumer${EXE})
  get_filename_component(libdir ${pcdir} DIRECTORY)
  if(EMULATOR)
    run(${launch} ${WORK_DIR}/pc_consumer${EXE})
  else()
    run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libdir} ${WORK_DIR}/pc_consumer)
  endif()
  if(NOT RUN_OUTPUT MATCHES "c consumer: slot table ok")
    message(FATAL_ERROR "pkg-config consumer output: ${RUN_OUTPUT}")
  endif()
  message(STATUS "pkg-config qelt ${version}: ok")
endif()

# the installed command finds the installed library beside itself
run(${launch} ${prefix}/bin/qelt${EXE} rates ${prefix}/share/qelt/cases/anionic_styrene_nbuli.yaml --format json)
set(installed_library "\"library\": \"${prefix}/[^\"]*libqelt.so")
if(EMULATOR)
  # Windows names it by its drive path: ...\\prefix\\bin\\qelt.dll in the JSON text.
  set(installed_library "\"library\": \"[^\"]*prefix[\\\\]+bin[\\\\]+qelt.dll\"")
endif()
if(NOT RUN_OUTPUT MATCHES "${installed_library}")
  message(FATAL_ERROR "the installed qelt did not run the installed library:\n${RUN_OUTPUT}")
endif()
message(STATUS "install test passed")

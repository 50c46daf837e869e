# Installs the build into a fresh prefix, builds a small consumer against the installed CMake
# package and against the pkg-config file, runs both, and runs the installed qelt command on
# an installed case.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DSANITIZE=ON|OFF -DCXX=... -DCC=...
#         -DGENERATOR=... -P install_test.cmake
function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGV}\n${out}\n${err}")
  endif()
  set(RUN_OUTPUT "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

foreach(f include/qelt/qelt.h include/qelt/simhost.h bin/qelt share/qelt/cases/anionic_styrene_nbuli.yaml)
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
endif()

# CMake package
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/consumer -B ${WORK_DIR}/consumer -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${flags}"
    "-DCMAKE_EXE_LINKER_FLAGS=${flags}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
run(${WORK_DIR}/consumer/qelt_consumer)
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
  run(${CC} ${sanflags} ${SOURCE_DIR}/consumer/consumer.c ${pcflags} -lqelt_simhost -o ${WORK_DIR}/pc_consumer)
  get_filename_component(libdir ${pcdir} DIRECTORY)
  run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libdir} ${WORK_DIR}/pc_consumer)
  if(NOT RUN_OUTPUT MATCHES "c consumer: slot table ok")
    message(FATAL_ERROR "pkg-config consumer output: ${RUN_OUTPUT}")
  endif()
  message(STATUS "pkg-config qelt ${version}: ok")
endif()

# the installed command finds the installed library beside itself
run(${prefix}/bin/qelt rates ${prefix}/share/qelt/cases/anionic_styrene_nbuli.yaml --format json)
if(NOT RUN_OUTPUT MATCHES "\"library\": \"${prefix}/[^\"]*libqelt.so")
  message(FATAL_ERROR "the installed qelt did not run the installed library:\n${RUN_OUTPUT}")
endif()
message(STATUS "install test passed")

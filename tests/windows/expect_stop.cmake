# Runs PROGRAM (a list: emulator and program) and passes when it fails (a non-zero exit) with
# EXPECT in its standard error, and did not report success on its standard output.
# Run as: cmake "-DPROGRAM=<emulator>;<program>" -DEXPECT=<text> -P expect_stop.cmake
execute_process(COMMAND ${PROGRAM} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0)
  message(FATAL_ERROR "the program exited with 0; expected it to stop.\nstdout: ${out}\nstderr: ${err}")
endif()
string(FIND "${err}" "${EXPECT}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "standard error lacks '${EXPECT}'.\nexit: ${rc}\nstderr: ${err}")
endif()
if(out MATCHES "all checks passed")
  message(FATAL_ERROR "the program went on after the missing name: ${out}")
endif()
message(STATUS "stopped (exit ${rc}) with: ${err}")

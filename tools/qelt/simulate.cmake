# What `qelt simulate` adds to the command: SUNDIALS' CVODE with its serial vector and dense
# matrix and solver, the python3 that runs the plot script, and the plot script itself beside
# the executable (and installed with it).
find_package(SUNDIALS REQUIRED COMPONENTS cvode nvecserial sunlinsoldense sunmatrixdense)
target_link_libraries(qelt_tool_lib PUBLIC SUNDIALS::cvode_shared SUNDIALS::nvecserial_shared
                                           SUNDIALS::sunlinsoldense_shared SUNDIALS::sunmatrixdense_shared)

# Debian's python3-matplotlib belongs to /usr/bin/python3; a python3 found first in PATH (a
# virtual environment, say) may not have it.
find_program(QELT_PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT QELT_PYTHON3)
  find_program(QELT_PYTHON3 NAMES python3)
endif()
if(QELT_PYTHON3)
  set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/simulate_plot.cpp APPEND PROPERTY COMPILE_DEFINITIONS
               "QELT_PYTHON_INTERPRETER=\"${QELT_PYTHON3}\"")
endif()
set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/simulate_plot.cpp APPEND PROPERTY COMPILE_DEFINITIONS
             "QELT_PLOT_SCRIPT_SOURCE=\"${CMAKE_CURRENT_SOURCE_DIR}/plot_results.py\"")

# The command finds the script beside itself, or in ../share/qelt once installed.
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/plot_results.py
                   COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_CURRENT_SOURCE_DIR}/plot_results.py
                           ${CMAKE_CURRENT_BINARY_DIR}/plot_results.py
                   DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/plot_results.py
                   COMMENT "Copying the plot script beside the qelt command")
add_custom_target(qelt_plot_script DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/plot_results.py)
add_dependencies(qelt_tool qelt_plot_script)
install(PROGRAMS ${CMAKE_CURRENT_SOURCE_DIR}/plot_results.py DESTINATION ${CMAKE_INSTALL_DATADIR}/qelt)

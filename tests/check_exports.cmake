# Checks the symbol table of libqelt.so: the defined dynamic symbols are exactly the seven
# exports, every DMS_/SHS_ symbol is left undefined for the host, and the library needs no
# host library; the shared libraries it needs beyond the C and C++ runtimes are exactly those
# its pkg-config file states (runtime_libraries), which an installer reads.
# Run as: cmake -DLIB=<path> -DNM=<nm> -DREADELF=<readelf> -DPC=<qelt.pc> -P check_exports.cmake
set(expected QELT_CRXNIO QELT_IOCAPK QELT_IONI QELT_IOPACK QELT_IORXWR QELT_IRXNIO QELT_ZRXNIO)

execute_process(COMMAND ${NM} -D --defined-only ${LIB} OUTPUT_VARIABLE defined RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${defined}")
set(names)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^.* ([^ ]+)$" "\\1" name "${line}")
  list(APPEND names ${name})
endforeach()
list(SORT names)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "defined exports are [${names}], expected exactly [${expected}]")
endif()

execute_process(COMMAND ${NM} -D --undefined-only ${LIB} OUTPUT_VARIABLE undefined)
foreach(sym DMS_PLEX DMS_GLOBAL DMS_RGLOB DMS_NCOMP DMS_IPOFF1 DMS_ERROUT DMS_LOCATM DMS_LOCATI
            DMS_IRRCHK DMS_ERRPRT SHS_FIPOLM SHS_LCATT SHS_INDX SHS_UNPACK SHS_CAID SHS_ISPOLY)
  if(NOT undefined MATCHES " ${sym}\n")
    message(FATAL_ERROR "${sym} is not an undefined symbol of ${LIB}")
  endif()
endforeach()

execute_process(COMMAND ${READELF} -d ${LIB} OUTPUT_VARIABLE dynamic)
if(dynamic MATCHES "simhost")
  message(FATAL_ERROR "${LIB} needs the host stand-in")
endif()
string(REGEX MATCHALL "Shared library: \\[[^]\n]+\\]" needed_entries "${dynamic}")
set(needed)
foreach(entry IN LISTS needed_entries)
  string(REGEX REPLACE "^Shared library: \\[(.+)\\]$" "\\1" lib "${entry}")
  # The C and C++ runtimes, and a sanitized build's sanitizer runtimes.
  if(NOT lib MATCHES "^(libc|libm|libstdc\\+\\+|libgcc_s|ld-linux.*|libasan|libubsan|liblsan|libtsan)\\.so")
    list(APPEND needed ${lib})
  endif()
endforeach()
file(STRINGS ${PC} stated REGEX "^runtime_libraries=")
string(REGEX REPLACE "^runtime_libraries=" "" stated "${stated}")
separate_arguments(stated)
list(SORT needed)
list(SORT stated)
if(NOT needed STREQUAL stated)
  message(FATAL_ERROR "${LIB} needs [${needed}] besides the C and C++ runtimes; its pkg-config file ${PC} states "
                      "[${stated}] (runtime_libraries, set in cmake/install.cmake)")
endif()
message(STATUS "exports of ${LIB}: ${names}")

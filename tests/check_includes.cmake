# The library's folders include each other in one direction only. Run as
#     cmake -DSRC=<source dir>/src -P check_includes.cmake
# Fails, naming every offending line, on an include of another folder outside this table
# (a folder may always include its own files and system headers):
#     exports   -> driver, paragraph
#     driver    -> inputs, engine, paragraph, host, core
#     inputs    -> paragraph, host, core
#     paragraph -> host, core
#     engine    -> core
#     host      -> core
#     core      -> (nothing)
# The public headers (include/qelt/) are the boundary the library implements: the exported
# names (exports) and the host's symbols (host) may include them, no other folder.
cmake_minimum_required(VERSION 3.25)

set(allowed_exports driver paragraph qelt)
set(allowed_driver inputs engine paragraph host core)
set(allowed_inputs paragraph host core)
set(allowed_paragraph host core)
set(allowed_engine core)
set(allowed_host core qelt)
set(allowed_core)
set(folders exports driver inputs paragraph engine host core)

get_filename_component(SRC "${SRC}" ABSOLUTE)
if(NOT IS_DIRECTORY "${SRC}/engine")
  message(FATAL_ERROR "SRC=${SRC} is not the library's source folder")
endif()
file(GLOB entries RELATIVE ${SRC} ${SRC}/*)
set(bad "")
foreach(folder IN LISTS entries)
  if(NOT IS_DIRECTORY ${SRC}/${folder})
    continue()
  endif()
  if(NOT folder IN_LIST folders)
    string(APPEND bad "\n  ${folder}/: a folder the include table does not know")
    continue()
  endif()
  file(GLOB_RECURSE sources ${SRC}/${folder}/*.h ${SRC}/${folder}/*.cpp)
  foreach(source IN LISTS sources)
    file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" target "${line}")
      string(FIND "${target}" "/" slash)
      if(slash LESS 0)
        string(APPEND bad "\n  ${source}: \"${target}\" names no folder")
        continue()
      endif()
      string(SUBSTRING "${target}" 0 ${slash} to)
      if(to STREQUAL folder OR to IN_LIST allowed_${folder})
        continue()
      endif()
      string(APPEND bad "\n  ${source}: ${folder} -> ${to} (\"${target}\")")
    endforeach()
  endforeach()
endforeach()

if(bad)
  message(FATAL_ERROR "includes outside the allowed directions:${bad}")
endif()
message(STATUS "every include between the library's folders follows the table")

# The engine's results do not depend on the processor features that glibc sees, nor on the
# kernel the engine picks: the engine dump (a hash of every output of thousands of random
# cases) and the qelt command's rates of every shipped case are run plainly, then with glibc's
# use of FMA, AVX2 and AVX-512 masked (GLIBC_TUNABLES, which changes the exponential and power
# glibc's libm picks), and with each kernel named in QELT_SIMD, and must print the same text.
# The same holds for `qelt simulate`, whose chain-length distribution takes the vector width
# QELT_SIMD names too: every shipped case is run plainly and under each width the processor
# has (the others are reported as skipped), and its results (CSV and JSON), distributions (CSV
# and JSON) and final state must be the same bytes as the plain run's.
# Run as: cmake -DDUMP=<dump> -DQELT=<qelt> -DCASES=<case;...> -DWORK=<dir> -P same_bits.cmake
set(masks "glibc.cpu.hwcaps=-FMA,-AVX2" "glibc.cpu.hwcaps=-FMA,-AVX2,-AVX,-AVX512F,-SSE4_1,-SSE4_2")
set(paths scalar sse2 avx avx512)
file(MAKE_DIRECTORY ${WORK})

# run(<name> <env...> COMMAND <command...>): stdout into WORK/<name>.txt; fails on a non-zero exit.
function(run name)
  cmake_parse_arguments(PARSE_ARGV 1 R "" "" "ENV;COMMAND")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=QELT_SIMD --unset=GLIBC_TUNABLES ${R_ENV} ${R_COMMAND}
                  OUTPUT_FILE ${WORK}/${name}.txt RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${name}: ${R_COMMAND} failed (${rc}): ${err}")
  endif()
endfunction()

function(same reference name what)
  same_file(${WORK}/${reference}.txt ${WORK}/${name}.txt "${what}")
endfunction()

# same_file(<reference> <file> <what>): the two files hold the same bytes, the first not empty.
function(same_file reference file what)
  file(READ ${reference} a HEX)
  file(READ ${file} b HEX)
  if(a STREQUAL "")
    message(FATAL_ERROR "${reference}: ${what} is empty")
  endif()
  if(NOT a STREQUAL b)
    execute_process(COMMAND diff ${reference} ${file} OUTPUT_VARIABLE d)
    string(SUBSTRING "${d}" 0 600 d)
    message(FATAL_ERROR "${what}: ${file} differs from the plain run's ${reference}:\n${d}")
  endif()
endfunction()

set(variants)
set(i 0)
foreach(mask IN LISTS masks)
  list(APPEND variants "mask${i}|GLIBC_TUNABLES=${mask}")
  foreach(path IN LISTS paths)
    list(APPEND variants "mask${i}-${path}|GLIBC_TUNABLES=${mask}|QELT_SIMD=${path}")
  endforeach()
  math(EXPR i "${i} + 1")
endforeach()
foreach(path IN LISTS paths)
  list(APPEND variants "${path}|QELT_SIMD=${path}")
endforeach()

run(dump-plain COMMAND ${DUMP})
set(c 0)
foreach(case IN LISTS CASES)
  run(rates${c}-plain COMMAND ${QELT} rates --format csv ${case})
  math(EXPR c "${c} + 1")
endforeach()
foreach(variant IN LISTS variants)
  string(REPLACE "|" ";" parts "${variant}")
  list(GET parts 0 name)
  list(SUBLIST parts 1 -1 env)
  run(dump-${name} ENV ${env} COMMAND ${DUMP})
  same(dump-plain dump-${name} "engine dump")
  set(c 0)
  foreach(case IN LISTS CASES)
    run(rates${c}-${name} ENV ${env} COMMAND ${QELT} rates --format csv ${case})
    same(rates${c}-plain rates${c}-${name} "qelt rates ${case}")
    math(EXPR c "${c} + 1")
  endforeach()
endforeach()
list(LENGTH variants nv)
message(STATUS "same bits in ${nv} runs with other processor features or kernels")

# qelt simulate of every case, plainly and at each vector width the processor has: a short run
# (the distribution at two times) still takes every part of the distribution's arithmetic.
file(READ /proc/cpuinfo cpuinfo)
set(widths)
foreach(width IN LISTS paths)
  set(flag ${width})
  if(width STREQUAL "avx512")
    set(flag avx512f)
  endif()
  if(width STREQUAL "scalar" OR cpuinfo MATCHES "flags[^\n]*[ \t]${flag}[ \n]")
    list(APPEND widths ${width})
  else()
    message(STATUS "qelt simulate at ${width}: skipped (the processor has no ${flag})")
  endif()
endforeach()
# simulate(<name> <case> <env...>): WORK/<name>/ holds the run's files and report.
function(simulate name case)
  set(dir ${WORK}/${name})
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir})
  set(args ${QELT} simulate ${case} --until "30 min" --points 13 --distribution-at "10 min,30 min")
  run(${name}/csv ENV ${ARGN} COMMAND ${args} --out ${dir}/results.csv --distribution ${dir}/distribution.csv
                                         --final-state ${dir}/final.yaml)
  run(${name}/json ENV ${ARGN} COMMAND ${args} --out ${dir}/results.json --distribution ${dir}/distribution.json)
endfunction()
set(outputs results.csv results.json distribution.csv distribution.json final.yaml)
set(c 0)
foreach(case IN LISTS CASES)
  simulate(simulate${c}-plain ${case})
  foreach(width IN LISTS widths)
    simulate(simulate${c}-${width} ${case} QELT_SIMD=${width})
    foreach(output IN LISTS outputs)
      same_file(${WORK}/simulate${c}-plain/${output} ${WORK}/simulate${c}-${width}/${output}
                "qelt simulate ${case} at ${width}: ${output}")
    endforeach()
  endforeach()
  math(EXPR c "${c} + 1")
endforeach()
list(LENGTH CASES ncases)
message(STATUS "qelt simulate: the same bytes in ${ncases} cases at every width the processor has (${widths})")

# Run after a suite executable is linked (cmake -P): lists its cases and
# writes one ctest test per group of at most CHUNK cases of one test suite.
# Each test is one process, and a process of this project loads a few hundred
# shared libraries (about a second of CPU on a loaded machine): one process
# per case would spend more on starting than on testing. A group runs as a
# GoogleTest shard of its suite, so the cases split evenly and none is lost.
# The suites named in ALONE get a process per case: their cases hold
# process-wide state that another case of the process would find, or each
# runs long enough to deserve a core of its own.
# In: EXE, OUT, LABEL, WORKDIR, CHUNK, ALONE (suite names, comma-separated).
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND "${EXE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKDIR}" TIMEOUT 60
  RESULT_VARIABLE status OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Listing the cases of ${EXE} failed (${status}):\n${listing}${errors}")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
string(REPLACE "," ";" alone "${ALONE}")
set(suites "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(cases_${suite} "")
  elseif(line MATCHES "^  DISABLED_")
    # Skipped by GoogleTest itself.
  elseif(line MATCHES "^  ([^ ]+)")
    list(APPEND cases_${suite} "${CMAKE_MATCH_1}")
  endif()
endforeach()

set(script "")
macro(add_one name filter)
  string(APPEND script
    "add_test([==[${name}]==] [==[${EXE}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==] LABELS [==[${LABEL}]==]")
endmacro()
foreach(suite IN LISTS suites)
  if(suite IN_LIST alone)
    foreach(case IN LISTS cases_${suite})
      add_one("${suite}.${case}" "${suite}.${case}")
      string(APPEND script ")\n")
    endforeach()
    continue()
  endif()
  list(LENGTH cases_${suite} cases)
  if(cases EQUAL 0)
    continue()
  endif()
  math(EXPR shards "(${cases} + ${CHUNK} - 1) / ${CHUNK}")
  math(EXPR last "${shards} - 1")
  foreach(index RANGE ${last})
    set(name "${suite}")
    set(env "")
    if(shards GREATER 1)
      math(EXPR shown "${index} + 1")
      set(name "${suite}/part${shown}of${shards}")
      set(env "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
    endif()
    add_one("${name}" "${suite}.*")
    if(env)
      string(APPEND script " ENVIRONMENT [==[${env}]==]")
    endif()
    string(APPEND script ")\n")
  endforeach()
endforeach()
file(WRITE "${OUT}" "${script}")

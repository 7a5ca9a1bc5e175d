# One static library per folder under src/, one test executable per folder
# under tests/. Files are globbed so that adding a source needs no edit here.

# DIR: the folder under src/ when it is not the module's name.
function(velmar_module name)
  cmake_parse_arguments(M "" "DIR" "LIBS;GENERATED" ${ARGN})
  if(NOT M_DIR)
    set(M_DIR ${name})
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/src/${M_DIR}/*.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/src/${M_DIR}/*.S)
  if(NOT srcs AND NOT M_GENERATED)
    # Header-only module.
    add_library(velmar_${name} INTERFACE)
    target_include_directories(velmar_${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(velmar_${name} INTERFACE ${M_LIBS})
    return()
  endif()
  velmar_batches(compiled velmar_${name} ${VELMAR_BATCH_SIZE} ${srcs})
  add_library(velmar_${name} STATIC ${compiled} ${M_GENERATED})
  target_include_directories(velmar_${name} PUBLIC
    ${CMAKE_CURRENT_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(velmar_${name} PUBLIC ${M_LIBS})
endfunction()

# LIBS: what the suite tests (default: the whole app, with the app's test
# hooks). Every suite can reach the fault and trust-anchor hooks.
# ALONE: test suites whose cases each run in a process of their own: they
# hold process-wide state, or each case runs long enough to deserve a core.
function(velmar_tests name)
  cmake_parse_arguments(T "" "" "LIBS;ALONE" ${ARGN})
  if(NOT T_LIBS)
    set(T_LIBS velmar_app velmar_test_hooks_app)
  endif()
  list(APPEND T_LIBS velmar_test_hooks_core velmar_test_paths)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/${name}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  velmar_batches(compiled velmar_${name}_tests ${VELMAR_TEST_BATCH_SIZE} ${srcs})
  add_executable(velmar_${name}_tests ${compiled})
  # The suites' own code at -O1: it compiled about a fifth faster than at
  # -O2 (more in the largest suites), and what the suites test is the
  # libraries, which keep the product's flags.
  target_compile_options(velmar_${name}_tests PRIVATE -O1)
  target_link_libraries(velmar_${name}_tests PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(velmar_${name}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  velmar_discover_suites(velmar_${name}_tests ${name} "${T_ALONE}")
endfunction()

# The ctest tests of a suite executable: groups of at most this many cases of
# one test suite per process (see discover_suites.cmake).
set(VELMAR_CASES_PER_PROCESS 8 CACHE STRING "Cases of one test suite run in one test process")

function(velmar_discover_suites target label alone)
  string(REPLACE ";" "," alone "${alone}")
  set(listed ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D EXE=$<TARGET_FILE:${target}> -D OUT=${listed} -D LABEL=${label}
      -D ALONE=${alone} -D WORKDIR=${CMAKE_CURRENT_BINARY_DIR} -D CHUNK=${VELMAR_CASES_PER_PROCESS}
      -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/discover_suites.cmake
    BYPRODUCTS ${listed} VERBATIM)
  # A new grouping rule lists the cases again.
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/discover_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
  file(WRITE ${include_file}
    "if(EXISTS [==[${listed}]==])\n  include([==[${listed}]==])\nelse()\n"
    "  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# The fixture folders of this checkout, in one generated file (see
# tests/test_paths.hpp) instead of a definition on every suite's sources.
function(velmar_test_paths)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/test_paths.cpp.in
    ${CMAKE_BINARY_DIR}/generated/test_paths.cpp @ONLY)
  add_library(velmar_test_paths STATIC ${CMAKE_BINARY_DIR}/generated/test_paths.cpp)
  target_include_directories(velmar_test_paths PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tests)
endfunction()

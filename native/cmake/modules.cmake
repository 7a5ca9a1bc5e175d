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
  velmar_batches(compiled velmar_${name} ${srcs})
  add_library(velmar_${name} STATIC ${compiled} ${M_GENERATED})
  target_include_directories(velmar_${name} PUBLIC
    ${CMAKE_CURRENT_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(velmar_${name} PUBLIC ${M_LIBS})
endfunction()

# LIBS: what the suite tests (default: the whole app, with the app's test
# hooks). Every suite can reach the fault and trust-anchor hooks.
function(velmar_tests name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  if(NOT T_LIBS)
    set(T_LIBS velmar_app velmar_test_hooks_app)
  endif()
  list(APPEND T_LIBS velmar_test_hooks_core velmar_test_paths)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/${name}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  velmar_batches(compiled velmar_${name}_tests ${srcs})
  add_executable(velmar_${name}_tests ${compiled})
  target_link_libraries(velmar_${name}_tests PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(velmar_${name}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  gtest_discover_tests(velmar_${name}_tests DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${name})
endfunction()

# The fixture folders of this checkout, in one generated file (see
# tests/test_paths.hpp) instead of a definition on every suite's sources.
function(velmar_test_paths)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/test_paths.cpp.in
    ${CMAKE_BINARY_DIR}/generated/test_paths.cpp @ONLY)
  add_library(velmar_test_paths STATIC ${CMAKE_BINARY_DIR}/generated/test_paths.cpp)
  target_include_directories(velmar_test_paths PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tests)
endfunction()

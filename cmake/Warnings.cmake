# Warnings for our own targets. Call vsl_warnings(target) on every target of ours.
function(vsl_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>
    -Wnon-virtual-dtor -Wcast-align -Wformat=2 -Wimplicit-fallthrough)
endfunction()

# Adds a GoogleTest executable registered with ctest. Extra args: sources, then LIBS ... .
function(vsl_add_test name)
  # SERIAL: the tests run alone (real time, real input).
  cmake_parse_arguments(T "SERIAL" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  vsl_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    VSL_TESTDATA_DIR="${VSL_TESTDATA_DIR}"
    VSL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VSL_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES RUN_SERIAL ${T_SERIAL} LABELS "${T_LABELS}"
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endfunction()

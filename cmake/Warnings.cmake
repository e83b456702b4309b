# Warnings for our own targets. Call vsl_warnings(target) on every target of ours.
# VSL_WARNINGS_AS_ERRORS (CI turns it on) makes each of them an error, so that no build brings a new
# one; a developer's build only prints them.
option(VSL_WARNINGS_AS_ERRORS "Fail the build on a compiler warning in our own code" OFF)
function(vsl_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>
    -Wnon-virtual-dtor -Wcast-align -Wformat=2 -Wimplicit-fallthrough)
  if(VSL_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# The tests' own code is compiled for debugging in optimized builds: -Og takes about half the time of
# -O2 on files made of GoogleTest macros, and the code under test (our libraries) keeps its -O2.
option(VSL_TEST_CODE_OG "Compile the tests' own code with -Og in optimized builds" ON)
function(vsl_test_code_options target)
  vsl_warnings(${target})
  if(VSL_TEST_CODE_OG)
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-Og>)
  endif()
endfunction()

# Test helpers that many test programs list among their sources. Each is compiled once, into the
# library vsl_test_support, and the programs that list it link that library instead: compiled into every
# program, they cost minutes of a build from scratch. Only files that compile alike in every program
# belong here (no definition a single program sets may change them).
set(VSL_SHARED_TEST_SOURCES
  ${CMAKE_SOURCE_DIR}/tests/disk/TestImages.cpp
  ${CMAKE_SOURCE_DIR}/tests/disk/UnadfCheck.cpp
  ${CMAKE_SOURCE_DIR}/tests/disk/VolumeChecker.cpp
  ${CMAKE_SOURCE_DIR}/tests/disk_import/TestImages.cpp
  ${CMAKE_SOURCE_DIR}/tests/amigacore/TestDisks.cpp
  ${CMAKE_SOURCE_DIR}/tests/app/WalkFixture.cpp
  ${CMAKE_SOURCE_DIR}/tests/app/ShellOutput.cpp
  ${CMAKE_SOURCE_DIR}/tests/documents/LocalHttpServer.cpp
  ${CMAKE_SOURCE_DIR}/tests/disk_search/GrepHits.cpp
  ${CMAKE_SOURCE_DIR}/tests/mcp_client/BridgeSession.cpp)

# The library of shared test helpers, made once by the first program that needs it. It names the
# libraries its helpers call: lld takes a member out of an archive for any symbol another archive
# needs (a copy of a standard-library function included), wherever the archive stands on the line.
function(vsl_test_support_library)
  if(TARGET vsl_test_support)
    return()
  endif()
  add_library(vsl_test_support STATIC ${VSL_SHARED_TEST_SOURCES})
  # The bridge session keeps its own loopback port helper, which the walks' header defines too.
  vsl_unity_build(vsl_test_support EXCLUDE ${CMAKE_SOURCE_DIR}/tests/mcp_client/BridgeSession.cpp)
  vsl_test_code_options(vsl_test_support)
  target_include_directories(vsl_test_support PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(vsl_test_support PRIVATE GTest::gtest fmt::fmt nlohmann_json::nlohmann_json
    vsl_disk_import vsl_bootblock vsl_disk vsl_amigafs vsl_app_services vsl_platform PkgConfig::LIBZIP)
  target_compile_definitions(vsl_test_support PRIVATE
    VSL_TESTDATA_DIR="${VSL_TESTDATA_DIR}"
    VSL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VSL_BINARY_DIR="${CMAKE_BINARY_DIR}")
endfunction()

# vsl_take_shared_test_sources(<sources var> <found var>): removes the shared helpers from a source list
# and says whether it named any.
function(vsl_take_shared_test_sources sources_var found_var)
  set(kept)
  set(found FALSE)
  foreach(source ${${sources_var}})
    get_filename_component(absolute ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(absolute IN_LIST VSL_SHARED_TEST_SOURCES)
      set(found TRUE)
    else()
      list(APPEND kept ${source})
    endif()
  endforeach()
  set(${sources_var} ${kept} PARENT_SCOPE)
  set(${found_var} ${found} PARENT_SCOPE)
endfunction()

# Adds a GoogleTest executable registered with ctest. Extra args: sources, then LIBS ... .
# SERIAL: its tests run alone (they measure real time). Tests that run alone (SERIAL, ALONE) carry
#   a label ending in "alone": scripts/test.sh runs them after the rest, nothing of the run beside.
# LOCK <name>: its tests run one at a time with every other test holding that name, beside the rest
#   of the suite (a real program under its own Xvfb, a peer emulator writing a shared folder); they
#   start before the tests free of a lock.
# LOCK_BESIDE <filter>: the tests of a LOCK program that the gtest filter names hold "<name>_beside"
#   instead: a second line of them running beside the first, for tests that share nothing with each
#   other (each its own folder and X server) and only wait in line to keep a small machine's cores.
# COST <seconds>: about how long one of its tests takes, so ctest starts the long ones first even
#   without timings of an earlier run (a fresh checkout).
# UNITY: its sources are compiled in unity batches (cmake/Unity.cmake says when that is safe);
#   UNITY_EXCLUDE <source>...: sources kept out of the batches.
function(vsl_add_test name)
  cmake_parse_arguments(T "SERIAL;UNITY" "LOCK;COST;ALONE;LOCK_BESIDE" "SOURCES;LIBS;LABELS;UNITY_EXCLUDE" ${ARGN})
  vsl_take_shared_test_sources(T_SOURCES shared)
  if(shared)
    vsl_test_support_library()
    list(PREPEND T_LIBS vsl_test_support)
  endif()
  add_executable(${name} ${T_SOURCES})
  vsl_test_code_options(${name})
  if(T_UNITY AND COMMAND vsl_unity_build)
    vsl_unity_build(${name} EXCLUDE ${T_UNITY_EXCLUDE})
  endif()
  if(COMMAND vsl_reuse_pch)
    vsl_reuse_pch(${name} vsl_pch_tests)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    VSL_TESTDATA_DIR="${VSL_TESTDATA_DIR}"
    VSL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VSL_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # An empty value vanishes from a list, so a property is only named when it has one (an empty
  # LABELS would take the next property's name as its value).
  set(properties)
  # A test discovered by gtest_discover_tests keeps one label only (of a list, all but the first are
  # lost), so the labels of a target whose tests run alone are joined with "alone" into one:
  # "gui-alone" is still picked by `ctest -L gui`, and test.sh picks `-L alone$`.
  set(labels ${T_LABELS})
  if(T_SERIAL)
    list(APPEND labels alone)
  endif()
  list(JOIN labels "-" labels)
  if(labels)
    list(APPEND properties LABELS ${labels})
  endif()
  if(T_LOCK)
    list(APPEND properties RESOURCE_LOCK ${T_LOCK})
    # The tests holding one name make a chain that runs one test at a time, longer than any test
    # free of a lock: a lead on their cost starts every chain first, before the long free tests, so
    # no chain is left running alone on a machine whose other cores have nothing more to do.
    if(NOT T_COST)
      set(T_COST 0)
    endif()
    math(EXPR T_COST "${T_COST} + 1000")
  endif()
  if(T_COST)
    list(APPEND properties COST ${T_COST})
  endif()
  set(filter)
  if(T_ALONE)
    # ALONE names the tests (a gtest filter) that measure against a peer running at real time: they
    # run with nothing else beside them, the rest of the binary as usual.
    set(alone_label alone)
    if(T_LABELS)
      list(JOIN T_LABELS "-" alone_label)
      string(APPEND alone_label "-alone")
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${T_ALONE}"
      PROPERTIES RUN_SERIAL TRUE ${properties} LABELS ${alone_label} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    set(filter TEST_FILTER "-${T_ALONE}")
  endif()
  if(T_LOCK_BESIDE)
    if(NOT T_LOCK)
      message(FATAL_ERROR "vsl_add_test(${name}): LOCK_BESIDE needs a LOCK")
    endif()
    set(beside_properties ${properties})
    list(FIND beside_properties RESOURCE_LOCK at)
    math(EXPR at "${at} + 1")
    list(REMOVE_AT beside_properties ${at})
    list(INSERT beside_properties ${at} ${T_LOCK}_beside)
    set(beside_filter "${T_LOCK_BESIDE}")
    if(T_ALONE)
      string(APPEND beside_filter "-${T_ALONE}")
      set(filter TEST_FILTER "-${T_ALONE}:${T_LOCK_BESIDE}")
    else()
      set(filter TEST_FILTER "-${T_LOCK_BESIDE}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${beside_filter}"
      PROPERTIES RUN_SERIAL ${T_SERIAL} ${beside_properties} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${filter}
    PROPERTIES RUN_SERIAL ${T_SERIAL} ${properties} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endfunction()

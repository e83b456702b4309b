# Precompiled headers: the standard library and the large third-party headers (JSON, fmt, Dear ImGui,
# GoogleTest) that nearly every interface, application and test file parses again, compiled once per
# build and reused. They change no code, only how long a build takes; configure with
# -DVSL_PRECOMPILED_HEADERS=OFF to compile without them (for instance to find a missing #include, which
# a precompiled header can hide).
include_guard(GLOBAL)
option(VSL_PRECOMPILED_HEADERS "Reuse precompiled standard and third-party headers" ON)

set(VSL_PCH_STANDARD
  <algorithm> <array> <atomic> <chrono> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <deque> <filesystem>
  <fstream> <functional> <map> <memory> <mutex> <optional> <set> <sstream> <string> <string_view> <thread>
  <unordered_map> <unordered_set> <utility> <variant> <vector>)
set(VSL_PCH_HOST_SOURCE ${CMAKE_CURRENT_LIST_DIR}/PrecompiledHost.cpp)

# GCC takes a precompiled header only when it was compiled with the same position-independence as the
# file that uses it: -fPIC for our libraries, -fPIE for the test programs, hence two hosts.
if(VSL_PRECOMPILED_HEADERS AND NOT CMAKE_DISABLE_PRECOMPILE_HEADERS AND NOT VSL_FUZZ)
  include(${CMAKE_CURRENT_LIST_DIR}/ImGui.cmake)
  # The interface and application libraries.
  # The same warnings as its users: -Wpedantic changes the predefined macros a header is checked against.
  add_library(vsl_pch_interface STATIC ${VSL_PCH_HOST_SOURCE})
  vsl_warnings(vsl_pch_interface)
  target_link_libraries(vsl_pch_interface PRIVATE vsl_imgui fmt::fmt nlohmann_json::nlohmann_json)
  target_precompile_headers(vsl_pch_interface PRIVATE ${VSL_PCH_STANDARD} <nlohmann/json.hpp> <fmt/format.h>
    <imgui.h>)
  # librsvg's compile flags bring -pthread (and with it _REENTRANT), which GCC will not mix with a
  # header precompiled without them.
  set_target_properties(vsl_pch_interface PROPERTIES VSL_PCH_OWN_TARGETS vsl_ui_shell)
  # The test programs (vsl_add_test), compiled like them.
  if(VSL_BUILD_TESTS)
    add_executable(vsl_pch_tests ${VSL_PCH_HOST_SOURCE})
    target_link_libraries(vsl_pch_tests PRIVATE GTest::gtest nlohmann_json::nlohmann_json)
    vsl_test_code_options(vsl_pch_tests)
    set_target_properties(vsl_pch_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/pch)
    target_precompile_headers(vsl_pch_tests PRIVATE ${VSL_PCH_STANDARD} <gtest/gtest.h> <nlohmann/json.hpp>)
  endif()
endif()

# Lets a target reuse one of the hosts above. Only for targets of C++ sources alone: the hosts hold
# no C headers.
function(vsl_reuse_pch target host)
  if(NOT TARGET ${host})
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  foreach(source ${sources})
    if(NOT source MATCHES "\\.cpp$")
      return()
    endif()
  endforeach()
  get_target_property(own ${host} VSL_PCH_OWN_TARGETS)
  if(own AND target IN_LIST own)
    # Compiled with flags the host does not share: a precompiled header of its own.
    get_target_property(headers ${host} PRECOMPILE_HEADERS)
    target_precompile_headers(${target} PRIVATE ${headers})
  else()
    target_precompile_headers(${target} REUSE_FROM ${host})
  endif()
  # Lets ccache's preprocessor road see which precompiled header a file takes.
  target_compile_options(${target} PRIVATE -fpch-preprocess)
endfunction()

# Every static library of more than one source under the given folders (and their subfolders).
function(vsl_reuse_pch_under host)
  if(NOT TARGET ${host})
    return()
  endif()
  foreach(dir ${ARGN})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      get_target_property(sources ${target} SOURCES)
      list(LENGTH sources count)
      if(type STREQUAL "STATIC_LIBRARY" AND count GREATER 1 AND NOT target STREQUAL host)
        vsl_reuse_pch(${target} ${host})
      endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    if(subdirs)
      vsl_reuse_pch_under(${host} ${subdirs})
    endif()
  endforeach()
endfunction()

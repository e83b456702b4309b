# The libraries that answer and arrange rather than emulate or draw: the assistant tools and the console
# behind their servers, the application's glue, settings, documents, launch configurations, disk
# identification and the tracker's documents and queries. They hold most of the template-heavy code
# and little of what a frame or an emulated cycle spends its time in, and take about half as long again
# to compile at the build type's -O2 as at -O1. A build made only to run the tests (CI, from scratch)
# may compile them at -O1 with -DVSL_COLD_CODE_O1=ON; a build people run or measure keeps -O2
# throughout (off by default).
include_guard(GLOBAL)
option(VSL_COLD_CODE_O1 "Compile the libraries that neither emulate nor draw at -O1 (test-only builds)" OFF)
set(VSL_COLD_CODE_TARGETS vsl_mcp_tools vsl_app vsl_app_services vsl_console_core vsl_console vsl_settings
  vsl_identify vsl_documents vsl_launch_config vsl_http_servers vsl_zevrok)

# Applied once every area has made its targets; -O1 comes after the build type's -O2 on the command line.
function(vsl_apply_cold_code_options)
  if(NOT VSL_COLD_CODE_O1 OR VSL_FUZZ OR VSL_SANITIZE)
    return()
  endif()
  foreach(target ${VSL_COLD_CODE_TARGETS})
    if(TARGET ${target})
      target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-O1>)
    endif()
  endforeach()
  message(STATUS "Compiling ${VSL_COLD_CODE_TARGETS} at -O1 (VSL_COLD_CODE_O1)")
endfunction()

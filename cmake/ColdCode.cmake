# The libraries that answer and arrange rather than emulate or draw: the assistant tools and the console
# behind their servers, the application's glue, settings, documents, launch configurations, disk
# identification and the tracker's documents and queries; the disk and file-system libraries, the
# debug information readers, the gdb server, and the models below the windows (they hold what the
# windows show, the drawing is the windows' own). They hold most of the template-heavy code and little
# of what a frame or an emulated cycle spends its time in, and take about half as long again to compile
# at the build type's -O2 as at -O1. The benchmark programs too: a build from scratch for the tests
# builds them only to see them start and stop. A build made only to run the tests (CI, from scratch)
# may compile them at -O1 with -DVSL_COLD_CODE_O1=ON; a build people run or measure keeps -O2
# throughout (off by default). The debugger's services keep -O2 even so: the frame history's deltas and
# compression run at every frame of the tests that record one.
include_guard(GLOBAL)
option(VSL_COLD_CODE_O1 "Compile the libraries that neither emulate nor draw at -O1 (test-only builds)" OFF)
set(VSL_COLD_CODE_TARGETS vsl_mcp_tools vsl_app vsl_app_services vsl_app_gdb vsl_console_core vsl_console
  vsl_settings vsl_identify vsl_documents vsl_launch_config vsl_launch vsl_roms vsl_http_servers vsl_gdb_server
  vsl_zevrok vsl_disk vsl_amigafs vsl_disk_content vsl_disk_import vsl_disk_document vsl_bootblock
  vsl_validation vsl_update vsl_debug_info vsl_ui_debugger_model vsl_ui_disk_model vsl_ui_prefs_model
  vsl_ui_emulator_model vsl_ui_drives_model)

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

# The same for every program and library made under a folder (the benchmarks), once it has made them.
function(vsl_apply_cold_code_options_under dir)
  if(NOT VSL_COLD_CODE_O1 OR VSL_FUZZ OR VSL_SANITIZE)
    return()
  endif()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$")
      target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-O1>)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    vsl_apply_cold_code_options_under(${subdir})
  endforeach()
endfunction()

# Unity builds: a target that opts in is compiled as a few generated files, each including a batch of
# its sources, so the standard library, JSON and fmt headers and the template code they instantiate are
# parsed and compiled once per batch instead of once per file. It changes no code, only how long a
# build from scratch takes (an edit recompiles its whole batch).
#
# Opt in only a target whose sources are safe together: no two of them may define the same name in an
# anonymous namespace or as static (an error at best; with different parameter types a call can
# silently pick the other file's overload), and none may leave a `using namespace` or a macro behind
# that changes the meaning of the files after it. Keep a file that is not safe out with EXCLUDE.
# Keep out of a static library's batches a file that another target also compiles (the built-in core
# takes a few files of core/ and platform/): a batch pulled from the archive for another of its files
# would bring a second copy of that file's functions into a program linking both.
# Configure with -DVSL_UNITY_BUILD=OFF to compile every file on its own (for instance to find a
# missing #include, which a batch can hide).
include_guard(GLOBAL)
option(VSL_UNITY_BUILD "Compile the targets that opt in (vsl_unity_build) in unity batches" ON)
# Files per batch. Larger batches make a build from scratch cheaper (32 took about a tenth fewer compile
# seconds than 8 on two cores) and an edit dearer (its whole batch is compiled again).
set(VSL_UNITY_BATCH_SIZE 8 CACHE STRING "Files per unity batch of the targets that opt in")

# vsl_unity_build(<target> [BATCH <files per batch>] [EXCLUDE <source>...])
function(vsl_unity_build target)
  cmake_parse_arguments(U "" "BATCH" "EXCLUDE" ${ARGN})
  if(NOT VSL_UNITY_BUILD)
    return()
  endif()
  if(NOT U_BATCH)
    set(U_BATCH ${VSL_UNITY_BATCH_SIZE})
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${U_BATCH})
  # In a batch GCC sees each source as an included file, and warns about every test class derived
  # from a fixture of an anonymous namespace; compiled alone, the same file is fine.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  if(U_EXCLUDE)
    set_source_files_properties(${U_EXCLUDE} TARGET_DIRECTORY ${target} PROPERTIES
      SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

# Checks lock annotations (platform/base/ThreadAnnotations.h) with clang's thread-safety
# analysis: the given sources compiled together as one translation unit, syntax only,
# every finding an error. Run by ctest (see cubby_thread_safety_check in Cubby.cmake):
#   cmake -DCOMPILER=clang++ -DCOMMANDS=<build>/compile_commands.json -DTARGET=<library>
#         -DSOURCES=<a.cpp;b.cpp> -DUNIT=<file to write> -P CheckThreadSafety.cmake
# The include paths, definitions and language standard are those the build compiles
# TARGET's sources with, read from compile_commands.json.
foreach(var COMPILER COMMANDS TARGET SOURCES UNIT)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "thread-safety check: ${var} is not set")
  endif()
endforeach()
if(NOT EXISTS "${COMPILER}")
  message(FATAL_ERROR "thread-safety check: no clang++ (${COMPILER}); scripts/install-deps.sh installs it")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/CompileFlagsOf.cmake)
cubby_compile_flags_of("${COMMANDS}" "${TARGET}" flags)

set(text "// Written by CheckThreadSafety.cmake: the sources checked together.\n")
foreach(source IN LISTS SOURCES)
  string(APPEND text "#include \"${source}\"\n")
endforeach()
file(WRITE "${UNIT}" "${text}")

execute_process(
  COMMAND "${COMPILER}" -x c++ ${flags} -fsyntax-only -Wthread-safety -Wthread-safety-beta
          -Werror=thread-safety "${UNIT}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "thread-safety check of ${TARGET} failed:\n${output}")
endif()
list(LENGTH SOURCES count)
message(STATUS "thread-safety check of ${TARGET}: ${count} sources hold their locks as annotated")

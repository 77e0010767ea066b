# Checks that a wall in the code holds: a probe source compiles as it stands, and fails
# to compile with each of its variants defined, each variant being one way past the
# wall. Run by ctest (see cubby_compile_fail_check in Cubby.cmake):
#   cmake -DCOMPILER=c++ -DCOMMANDS=<build>/compile_commands.json -DTARGET=<library>
#         -DSOURCE=<probe.cpp> -DVARIANTS=<A;B> -P CheckCompileFails.cmake
# The probe is compiled syntax only, with the include paths, definitions and language
# standard of TARGET's sources (compile_commands.json). That it compiles as it stands
# shows that each variant fails for its own line, not for something else in the file.
foreach(var COMPILER COMMANDS TARGET SOURCE VARIANTS)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "compile-fail check: ${var} is not set")
  endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/CompileFlagsOf.cmake)
cubby_compile_flags_of("${COMMANDS}" "${TARGET}" flags)

execute_process(
  COMMAND "${COMPILER}" -x c++ ${flags} -fsyntax-only "${SOURCE}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "compile-fail check: ${SOURCE} does not compile as it stands:\n${output}")
endif()

set(passed "")
foreach(variant IN LISTS VARIANTS)
  execute_process(
    COMMAND "${COMPILER}" -x c++ ${flags} -D${variant} -fsyntax-only "${SOURCE}"
    RESULT_VARIABLE status
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  if(status EQUAL 0)
    list(APPEND passed ${variant})
  else()
    string(REGEX MATCH "[^\n]*error[^\n]*" first "${output}")
    message(STATUS "${variant} does not compile: ${first}")
  endif()
endforeach()
if(passed)
  message(FATAL_ERROR "compile-fail check: ${SOURCE} compiles with ${passed}, which must not")
endif()
list(LENGTH VARIANTS count)
message(STATUS "compile-fail check: none of the ${count} ways past the wall of ${SOURCE} compiles")

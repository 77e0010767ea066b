# Checks that a wall in the code holds: a probe source compiles as it stands, and fails
# to compile with each of its variants defined, each variant being one way past the
# wall. Run by ctest (see cubby_compile_fail_check in Cubby.cmake):
#   cmake -DCOMPILER=c++ -DCOMMANDS=<build>/compile_commands.json -DTARGET=<library>
#         -DSOURCE=<probe.cpp> -DVARIANTS=<A;B> -P CheckCompileFails.cmake
# The probe is compiled syntax only, with the include paths, definitions and language
# standard of TARGET's sources (compile_commands.json). That it compiles as it stands
# shows that each variant fails for its own line, not for something else in the file.
# With -DIN_UNITY_BATCHES=TRUE -DUNIT_DIR=<folder>, each variant is compiled once at the
# end of every unity batch of TARGET (as compile_commands.json lists them; with unity
# builds off, alone), as a file of the folder is compiled, and must fail there with
# every error in the probe. LINK_VARIANTS (at the end) are ways that compile but must not
# link.
cmake_policy(SET CMP0057 NEW)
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

# The units each variant is compiled in: the probe alone, or each unity batch with the
# probe after it.
set(units "${SOURCE}")
if(IN_UNITY_BATCHES)
  file(STRINGS "${COMMANDS}" batches REGEX "\"file\": .*/${TARGET}\\.dir/Unity/unity_[0-9]+_cxx\\.cxx\"")
  if(batches)
    set(units "")
    file(MAKE_DIRECTORY "${UNIT_DIR}")
    foreach(line IN LISTS batches)
      string(REGEX REPLACE ".*\"file\": \"([^\"]+)\".*" "\\1" batch "${line}")
      get_filename_component(name "${batch}" NAME_WE)
      file(WRITE "${UNIT_DIR}/${name}_probe.cpp" "#include \"${batch}\"\n#include \"${SOURCE}\"\n")
      list(APPEND units "${UNIT_DIR}/${name}_probe.cpp")
    endforeach()
  endif()
endif()

set(passed "")
foreach(variant IN LISTS VARIANTS)
  foreach(unit IN LISTS units)
    execute_process(
      COMMAND "${COMPILER}" -x c++ ${flags} -D${variant} -fsyntax-only "${unit}"
      RESULT_VARIABLE status
      OUTPUT_VARIABLE output
      ERROR_VARIABLE output)
    string(REPLACE ";" "," output "${output}")
    string(REGEX MATCHALL "[^\n]*error:[^\n]*" errors "${output}")
    set(elsewhere "")
    foreach(error IN LISTS errors)
      string(FIND "${error}" "${SOURCE}:" at)
      if(NOT at EQUAL 0)
        set(elsewhere "${error}")
      endif()
    endforeach()
    get_filename_component(where "${unit}" NAME)
    if(status EQUAL 0)
      list(APPEND passed "${variant} (${where})")
    elseif(elsewhere)
      message(FATAL_ERROR "compile-fail check: ${variant} in ${where} fails outside the probe:\n${elsewhere}")
    else()
      list(GET errors 0 first)
      message(STATUS "${variant} does not compile in ${where}: ${first}")
    endif()
  endforeach()
endforeach()
if(passed)
  message(FATAL_ERROR "compile-fail check: ${SOURCE} compiles with ${passed}, which must not")
endif()
list(LENGTH VARIANTS count)
message(STATUS "compile-fail check: none of the ${count} ways past the wall of ${SOURCE} compiles")

# With -DLINK_VARIANTS=<A;B> -DTESTING_LIBRARIES=<archives> -DNM=<nm>: ways past the wall
# that compile but must not link. A production program never links a testing library, so
# a variant's object fails if it needs a symbol that only those archives define (an
# undefined reference in a program), or defines one of theirs (a duplicate definition in
# every test program that links both).
if(LINK_VARIANTS)
  set(theirs "")
  foreach(library IN LISTS TESTING_LIBRARIES)
    execute_process(COMMAND "${NM}" -C --defined-only "${library}" OUTPUT_VARIABLE listing RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "compile-fail check: cannot read ${library}")
    endif()
    string(REPLACE ";" "," listing "${listing}")
    string(REGEX MATCHALL "[0-9a-f]+ [TDBR] [^\n]+" strong "${listing}")
    foreach(line IN LISTS strong)
      string(REGEX REPLACE "^[0-9a-f]+ [TDBR] " "" name "${line}")
      list(APPEND theirs "${name}")
    endforeach()
  endforeach()
  file(MAKE_DIRECTORY "${UNIT_DIR}")
  set(linked "")
  foreach(variant IN LISTS LINK_VARIANTS)
    set(object "${UNIT_DIR}/${variant}.o")
    execute_process(
      COMMAND "${COMPILER}" -x c++ ${flags} -D${variant} -c "${SOURCE}" -o "${object}"
      RESULT_VARIABLE status
      OUTPUT_VARIABLE output
      ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
      string(REGEX MATCH "[^\n]*error:[^\n]*" first "${output}")
      message(STATUS "${variant} does not compile: ${first}")
      continue()
    endif()
    execute_process(COMMAND "${NM}" -C "${object}" OUTPUT_VARIABLE listing)
    string(REPLACE ";" "," listing "${listing}")
    string(REGEX MATCHALL "[0-9a-f]* *[UTDBR] [^\n]+" symbols "${listing}")
    set(why "")
    foreach(line IN LISTS symbols)
      string(REGEX REPLACE "^[0-9a-f]* *([UTDBR]) (.*)$" "\\1" kind "${line}")
      string(REGEX REPLACE "^[0-9a-f]* *([UTDBR]) (.*)$" "\\2" name "${line}")
      if(name IN_LIST theirs)
        if(kind STREQUAL "U")
          set(why "needs ${name}, which only a testing library defines")
        else()
          set(why "defines ${name}, which a testing library defines too")
        endif()
        break()
      endif()
    endforeach()
    if(why)
      message(STATUS "${variant} does not link: ${why}")
    else()
      list(APPEND linked "${variant}")
    endif()
  endforeach()
  if(linked)
    message(FATAL_ERROR "compile-fail check: ${SOURCE} compiles and links with ${linked}, which must not")
  endif()
  list(LENGTH LINK_VARIANTS count)
  message(STATUS "compile-fail check: none of the ${count} ways past the wall of ${SOURCE} links")
endif()

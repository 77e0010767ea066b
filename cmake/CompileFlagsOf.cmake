# Included by the checks that compile sources outside the build (CheckThreadSafety.cmake,
# CheckCompileFails.cmake), run by ctest in script mode.
#
# cubby_compile_flags_of(COMMANDS TARGET OUT): sets OUT to the include paths,
# definitions and language standard with which the build compiles TARGET's sources,
# read from its first command in compile_commands.json (COMMANDS).
function(cubby_compile_flags_of COMMANDS TARGET OUT)
  if(NOT EXISTS "${COMMANDS}")
    message(FATAL_ERROR "${COMMANDS} is missing; configure the build first")
  endif()
  # One line per key in the file CMake writes: the target's first compile command.
  file(STRINGS "${COMMANDS}" lines REGEX "\"command\": .*/${TARGET}\\.dir/")
  if(NOT lines)
    message(FATAL_ERROR "no command compiles ${TARGET} in ${COMMANDS}")
  endif()
  list(GET lines 0 line)
  string(REGEX REPLACE ",[ \t]*$" "" line "${line}")
  string(JSON command GET "{${line}}" command)
  separate_arguments(words UNIX_COMMAND "${command}")

  set(flags "")
  set(takeNext FALSE)
  foreach(word IN LISTS words)
    if(takeNext)
      list(APPEND flags "${word}")
      set(takeNext FALSE)
    elseif(word MATCHES "^-(isystem|iquote|I|D|U)$")
      list(APPEND flags "${word}")
      set(takeNext TRUE)
    elseif(word MATCHES "^-(I|D|U|std=)" OR word MATCHES "^-(isystem|iquote)")
      list(APPEND flags "${word}")
    endif()
  endforeach()
  set(${OUT} "${flags}" PARENT_SCOPE)
endfunction()

# Project conventions for folders.
#
# cubby_library(NAME [DEPS libs...] [PRIVATE_DEPS libs...] [SOURCES extra...]
#               [TEST_DEPS libs...] [TESTING_DEPS libs...] [OBJECTS])
#   Builds every *.cpp of the calling folder except *_test.cpp into the static
#   library NAME (include paths are from the project root: "platform/base/Clock.h").
#   The folder's *_test.cpp files become NAME_tests, registered with ctest.
#   [TEST_DEPS libs...] are linked into the test program only: the stand-in servers
#   and whatever else the folder's own tests reach.
#   Test support (fakes, fixtures, helpers other folders' tests share) lives in the
#   folder's testing/ subfolder and becomes NAME_testing, linked by test programs
#   only, never by production code; [TESTING_DEPS libs...] are what it needs beyond
#   NAME (other folders' *_testing libraries, stand-in servers). Tests in testing/
#   (*_test.cpp) join NAME_tests.
#   [OBJECTS] also makes the objects available as NAME_objects, for a build tool that
#   must run before NAME is complete (platform/graphics draws images with its own
#   code); the sources are compiled once either way.
#   The library, its testing library and its test program are built in unity
#   batches (see cubby_unity below).
function(cubby_library NAME)
  cmake_parse_arguments(A "OBJECTS" "" "DEPS;PRIVATE_DEPS;SOURCES;TEST_DEPS;TESTING_DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "_test\\.cpp$")
  cubby_build_grantees_apart("${srcs}")
  if(A_OBJECTS)
    add_library(${NAME}_objects OBJECT ${srcs} ${A_SOURCES})
    cubby_library_usage(${NAME}_objects)
    cubby_unity(${NAME}_objects)
    add_library(${NAME} STATIC $<TARGET_OBJECTS:${NAME}_objects>)
  else()
    add_library(${NAME} STATIC ${srcs} ${A_SOURCES})
    cubby_unity(${NAME})
  endif()
  cubby_library_usage(${NAME})

  set(test_libs ${NAME})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/testing)
    file(GLOB testing_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/testing/*.cpp)
    list(FILTER testing_srcs EXCLUDE REGEX "_test\\.cpp$")
    if(testing_srcs)
      add_library(${NAME}_testing STATIC ${testing_srcs})
      cubby_unity(${NAME}_testing)
      cubby_test_optimize(${NAME}_testing)
      target_link_libraries(${NAME}_testing PUBLIC ${NAME} ${A_TESTING_DEPS} GTest::gmock)
    else()
      add_library(${NAME}_testing INTERFACE)
      target_link_libraries(${NAME}_testing INTERFACE ${NAME} ${A_TESTING_DEPS} GTest::gmock)
    endif()
    list(APPEND test_libs ${NAME}_testing)
  endif()
  cubby_tests(${NAME} DEPS ${test_libs} ${A_TEST_DEPS})
endfunction()

# The include paths and libraries of cubby_library's targets (internal).
macro(cubby_library_usage TARGET)
  target_include_directories(${TARGET} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  target_link_libraries(${TARGET} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
endmacro()

# Unity builds: a folder's sources compiled a few at a time as one unit, so the
# headers they share are read once per batch. Files of one folder then share one
# translation unit: names in anonymous namespaces and file statics must differ between
# the files of a folder, and so must those of its test files (a clash shows as a
# redefinition or an ambiguous call; rename, never weaken). Off for all with
# -DCUBBY_UNITY=OFF, e.g. to check that every file includes what it uses.
option(CUBBY_UNITY "Build each folder's sources in batches (unity build)" ON)
set(CUBBY_UNITY_BATCH 8 CACHE STRING "Source files per unity batch")
function(cubby_unity TARGET)
  if(CUBBY_UNITY)
    set_target_properties(${TARGET} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${CUBBY_UNITY_BATCH})
  endif()
endfunction()

# A source that docs/layers.txt grants what the rest of its folder is not (the engine's
# files granted the store) is built on its own, outside the unity batches: in a batch,
# what it includes would reach the files after it, and a file of the folder that uses
# the store with no include of its own would compile (internal).
function(cubby_build_grantees_apart SOURCES)
  set(table ${PROJECT_SOURCE_DIR}/docs/layers.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
  file(STRINGS ${table} lines REGEX "^[^ #!:]+\\.(cpp|cc|h|hpp):")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE ":.*" "" file "${line}")
    if(${PROJECT_SOURCE_DIR}/${file} IN_LIST SOURCES)
      set_source_files_properties(${PROJECT_SOURCE_DIR}/${file} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# The test programs' own sources (the *_test.cpp files and the testing/ libraries)
# compile at a lower optimisation level than the code they test: the libraries keep
# the build type's, so the tests still run the code as it ships.
set(CUBBY_TEST_OPTIMIZE -O1 CACHE STRING "Optimisation flag of the test sources (empty: the build type's)")
function(cubby_test_optimize TARGET)
  if(CUBBY_TEST_OPTIMIZE AND NOT CUBBY_FUZZ)
    target_compile_options(${TARGET} PRIVATE ${CUBBY_TEST_OPTIMIZE})
  endif()
endfunction()

# The configuration tests, tours and benchmarks run with: the fixtures instead of devices.
set(CUBBY_FIXTURES_CONFIG ${PROJECT_SOURCE_DIR}/resources/config/fixtures.json)

# cubby_tests(NAME DEPS libs...)
#   Builds the calling folder's *_test.cpp files (and those of its testing/ folder)
#   into NAME_tests and registers each test case with ctest.
function(cubby_tests NAME)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/testing/*_test.cpp)
  if(NOT tests)
    return()
  endif()
  add_executable(${NAME}_tests ${tests})
  cubby_unity(${NAME}_tests)
  cubby_test_optimize(${NAME}_tests)
  target_link_libraries(${NAME}_tests PRIVATE ${A_DEPS} GTest::gmock_main GTest::gmock)
  target_include_directories(${NAME}_tests PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  # The tests run with the fixtures' configuration (no sound device, a tone for a
  # microphone, ...): resources/config/fixtures.json.
  gtest_discover_tests(${NAME}_tests DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "CUBBY_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
               ENVIRONMENT_MODIFICATION "CUBBY_CONFIG=set:${CUBBY_FIXTURES_CONFIG}")
endfunction()

# cubby_thread_safety_check(TARGET SOURCES files... | GLOB)
#   Registers the ctest case thread_safety.TARGET: the files (paths from the calling
#   folder; with GLOB, every source of the folder's library, so a file added to it is
#   checked too) compiled together by clang, syntax only, with its thread-safety
#   analysis (-Wthread-safety, and -Wthread-safety-beta for the lock order) as errors,
#   and with TARGET's include paths and definitions from compile_commands.json. It
#   costs one translation unit and generates no code; the gcc build ignores the
#   annotations.
find_program(CUBBY_CLANGXX NAMES clang++ clang++-14 DOC "clang++ for the thread-safety checks")
function(cubby_thread_safety_check TARGET)
  cmake_parse_arguments(A "GLOB" "" "SOURCES" ${ARGN})
  set(sources "")
  foreach(source IN LISTS A_SOURCES)
    list(APPEND sources ${CMAKE_CURRENT_SOURCE_DIR}/${source})
  endforeach()
  if(A_GLOB)
    # The library's sources as cubby_library takes them.
    file(GLOB globbed CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    list(FILTER globbed EXCLUDE REGEX "_test\\.cpp$")
    list(APPEND sources ${globbed})
  endif()
  set(compiler ${CUBBY_CLANGXX})
  if(NOT compiler)
    set(compiler clang++-not-found)
  endif()
  add_test(NAME thread_safety.${TARGET}
           COMMAND ${CMAKE_COMMAND} -DCOMPILER=${compiler} -DCOMMANDS=${PROJECT_BINARY_DIR}/compile_commands.json
                   -DTARGET=${TARGET} "-DSOURCES=${sources}"
                   -DUNIT=${CMAKE_CURRENT_BINARY_DIR}/${TARGET}_thread_safety.cpp
                   -P ${PROJECT_SOURCE_DIR}/cmake/CheckThreadSafety.cmake)
endfunction()

# cubby_compile_fail_check(NAME TARGET SOURCE file VARIANTS names... [IN_UNITY_BATCHES]
#                          [LINK_VARIANTS names... TESTING_LIBRARIES targets...])
#   Registers the ctest case compile_fails.NAME: the probe file (path from the calling
#   folder) must compile as it stands and must not compile with any one of the variant
#   macros defined, each a way past a wall the code means to hold (a write past the
#   store's door). Compiled syntax only by the build's compiler, with TARGET's include
#   paths and definitions from compile_commands.json (cmake/CheckCompileFails.cmake). A
#   probe sits in a folder no library globs (testing/probes/), so nothing builds it.
#   With IN_UNITY_BATCHES each variant is compiled at the end of every unity batch the
#   build makes of TARGET's sources, as a file of the folder would be, and must fail in
#   each: what one file of a batch includes must not let another file's use through.
#   LINK_VARIANTS names... are ways past the wall that compile but must not link into a
#   production program: each variant's object must need, or define, a symbol that one
#   of the TESTING_LIBRARIES targets defines (undefined where no test library is linked,
#   a duplicate definition where one is).
function(cubby_compile_fail_check NAME)
  cmake_parse_arguments(A "IN_UNITY_BATCHES" "TARGET;SOURCE" "VARIANTS;LINK_VARIANTS;TESTING_LIBRARIES" ${ARGN})
  set(archives "")
  foreach(library IN LISTS A_TESTING_LIBRARIES)
    list(APPEND archives $<TARGET_FILE:${library}>)
  endforeach()
  add_test(NAME compile_fails.${NAME}
           COMMAND ${CMAKE_COMMAND} -DCOMPILER=${CMAKE_CXX_COMPILER}
                   -DCOMMANDS=${PROJECT_BINARY_DIR}/compile_commands.json -DTARGET=${A_TARGET}
                   "-DLINK_VARIANTS=${A_LINK_VARIANTS}" "-DTESTING_LIBRARIES=${archives}" -DNM=${CMAKE_NM}
                   -DSOURCE=${CMAKE_CURRENT_SOURCE_DIR}/${A_SOURCE} "-DVARIANTS=${A_VARIANTS}"
                   -DIN_UNITY_BATCHES=${A_IN_UNITY_BATCHES} -DUNIT_DIR=${CMAKE_CURRENT_BINARY_DIR}/${NAME}_batches
                   -P ${PROJECT_SOURCE_DIR}/cmake/CheckCompileFails.cmake)
  # One compile after another, each as slow as the machine is busy: the longest check
  # takes 70 s on an idle machine and took over 600 s at a load of five times the cores.
  set_tests_properties(compile_fails.${NAME} PROPERTIES TIMEOUT 1800)
endfunction()

# Project conventions for folders.
#
# cubby_library(NAME [DEPS libs...] [PRIVATE_DEPS libs...] [SOURCES extra...])
#   Builds every *.cpp of the calling folder except *_test.cpp into the static
#   library NAME (include paths are from the project root: "platform/base/Clock.h").
#   The folder's *_test.cpp files become NAME_tests, registered with ctest.
#   [TEST_DEPS libs...] are linked into the test program only.
function(cubby_library NAME)
  cmake_parse_arguments(A "" "" "DEPS;PRIVATE_DEPS;SOURCES;TEST_DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "_test\\.cpp$")
  add_library(${NAME} STATIC ${srcs} ${A_SOURCES})
  target_include_directories(${NAME} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  target_link_libraries(${NAME} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  cubby_tests(${NAME} DEPS ${NAME} ${A_TEST_DEPS})
endfunction()

# cubby_tests(NAME DEPS libs...)
#   Builds the calling folder's *_test.cpp files into NAME_tests and registers
#   each test case with ctest.
function(cubby_tests NAME)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT tests)
    return()
  endif()
  add_executable(${NAME}_tests ${tests})
  target_link_libraries(${NAME}_tests PRIVATE ${A_DEPS} GTest::gmock_main GTest::gmock)
  target_include_directories(${NAME}_tests PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  gtest_discover_tests(${NAME}_tests DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "CUBBY_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

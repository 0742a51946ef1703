# Helpers shared by every component's CMakeLists.txt.

# velmora_add_gtest(NAME name SOURCES files... LIBS targets...)
# Builds one GoogleTest program and registers each of its tests with CTest (the whole program
# as one test in the sanitizer build).
# Tests run with the source tree's root in VELMORA_SOURCE_DIR so they can find fixtures.
function(velmora_add_gtest)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${ARG_NAME} PRIVATE VELMORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(VELMORA_SANITIZE)
    # Under the sanitizers a process start costs seconds (shadow memory, a leak check at exit),
    # so the sanitizer suite runs each program once with all its tests; gtest's output names
    # a failing test and LeakSanitizer checks everything the program did.
    add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME} --gtest_brief=1)
    set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT 3600 ENVIRONMENT
      "VELMORA_SOURCE_DIR=${PROJECT_SOURCE_DIR};QT_QPA_PLATFORM=offscreen;XDG_RUNTIME_DIR=/tmp/velmora-xdg-runtime")
    return()
  endif()
  # ENVIRONMENT holds three settings. gtest_discover_tests passes its properties through two
  # list expansions in its generated script, so each ";" must reach that script as five
  # backslashes and a ";" (written here as ten and $<SEMICOLON>); a plain ";" would keep only
  # the first setting and turn the others into stray properties.
  set(separator "\\\\\\\\\\$<SEMICOLON>")
  gtest_discover_tests(${ARG_NAME}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "VELMORA_SOURCE_DIR=${PROJECT_SOURCE_DIR}${separator}QT_QPA_PLATFORM=offscreen${separator}XDG_RUNTIME_DIR=/tmp/velmora-xdg-runtime")
endfunction()

# velmora_add_benchmark(NAME name SOURCES files... LIBS targets...)
function(velmora_add_benchmark)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT VELMORA_BUILD_BENCHMARKS)
    return()
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
  set_target_properties(${ARG_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/benchmarks")
endfunction()

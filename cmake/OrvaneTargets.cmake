# Helpers that give every test and library target the same settings.

# orvane_add_test(<name> SOURCES ... LIBS ...): a GoogleTest executable run by CTest.
function(orvane_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} orvane_warnings GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "ORVANE_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp")
endfunction()

# orvane_add_benchmark(<name> SOURCES ... LIBS ...): a Google Benchmark program, never a test.
function(orvane_add_benchmark name)
  if(NOT ORVANE_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} orvane_warnings benchmark::benchmark)
endfunction()

# orvane_add_fuzzer(<name> SOURCES ... LIBS ...): a libFuzzer target, built only with ORVANE_FUZZ.
function(orvane_add_fuzzer name)
  if(NOT ORVANE_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} orvane_warnings)
endfunction()

# The road of a scanned label through the real engine: end-to-end tests and the
# scan-to-keystroke benchmark, on a throw-away device with the text application.
set(_ov_scanner_engine_dir ${CMAKE_CURRENT_LIST_DIR}/Scanner)
orvane_add_test(ScannerEngineTests
  SOURCES ${_ov_scanner_engine_dir}/ScannerEngineTests.cpp
  LIBS OVEngineCore OVDeviceTesting OVInputTestSupport OVPlugInTestHarness)
add_dependencies(ScannerEngineTests Orvane OVTextApp Coredll aygshell OVTrevik OVQnt)

orvane_add_benchmark(ScanToKeystrokeBenchmark
  SOURCES ${_ov_scanner_engine_dir}/ScanToKeystrokeBenchmark.cpp
  LIBS OVEngineCore OVDeviceTesting OVInputTestSupport)
if(TARGET ScanToKeystrokeBenchmark)
  add_dependencies(ScanToKeystrokeBenchmark Orvane OVTextApp Coredll aygshell OVTrevik OVQnt)
endif()

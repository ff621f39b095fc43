# The scanner input plug-in (SCANNER): the plug-in, its enumeration, its data paths
# and configuration, and the binding of the scanner driver library. The scanner
# devices have a fragment of their own (ScannerDevice.cmake).
set(_ov_scanner_dir ${CMAKE_CURRENT_LIST_DIR}/Scanner)
target_sources(OVEngineCore PRIVATE
  ${_ov_scanner_dir}/CScannerPlugIn.cpp
  ${_ov_scanner_dir}/CScannerPlugInEnumerate.cpp
  ${_ov_scanner_dir}/CScannerPlugInPaths.cpp
  ${_ov_scanner_dir}/CScannerPlugInDefinition.cpp
  ${_ov_scanner_dir}/ScannerDefinitionTemplate.cpp
  ${_ov_scanner_dir}/ScannerDefinitionTemplateMerge.cpp
  ${_ov_scanner_dir}/CScannerLibrary.cpp)

# The plug-in behind the plug-in test harness, with the stand-in scanner library and
# the trigger library in the throw-away device's \Windows folder.
orvane_add_test(ScannerPlugInTests
  SOURCES ${_ov_scanner_dir}/CScannerPlugInTests.cpp
          ${_ov_scanner_dir}/CScannerDefinitionTests.cpp
  LIBS OVEngineCore OVPlugInTestHarness OVDeviceTesting)
add_dependencies(ScannerPlugInTests OVTrevik OVQnt)

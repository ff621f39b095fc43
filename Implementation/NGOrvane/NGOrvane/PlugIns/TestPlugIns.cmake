# The test plug-in libraries, laid into the device's test overlay: OVTestPlugIns.dll
# in the PlugIns folder (every engine on a test device loads it), and the libraries
# for the plug-in manager's failure tests in "Program Files/Orvane/TestPlugIns", from
# where a test copies them into PlugIns.
set(_ov_test_plugins_dir ${CMAKE_CURRENT_LIST_DIR}/TestPlugIns)
set(_ov_test_plugins_sources
  ${_ov_test_plugins_dir}/TestPlugInsLibrary.cpp
  ${_ov_test_plugins_dir}/CTestClassFactory.cpp
  ${_ov_test_plugins_dir}/CTestPlugIn.cpp
  ${_ov_test_plugins_dir}/CTestInputPlugIn.cpp
  ${_ov_test_plugins_dir}/CTestProcessPlugIn.cpp)

function(_ov_test_plugin_library target name folder)
  add_library(${target} MODULE ${ARGN})
  # Each library keeps its own copy of the XML library, hidden like everything but its entry.
  target_include_directories(${target} PRIVATE ${_ov_test_plugins_dir})
  target_link_libraries(${target} PRIVATE OVPlugInContract OVXml orvane_warnings)
  target_link_options(${target} PRIVATE "LINKER:--exclude-libs,ALL")
  orvane_device_library(${target} "${name}" "${folder}" TEST)
endfunction()

_ov_test_plugin_library(OVTestPlugIns "OVTestPlugIns.dll" "Program Files/Orvane/PlugIns" ${_ov_test_plugins_sources})
_ov_test_plugin_library(OVTestSecond "OVTestSecond.dll" "Program Files/Orvane/TestPlugIns" ${_ov_test_plugins_sources})
target_compile_definitions(OVTestSecond PRIVATE OV_TEST_SECOND_LIBRARY)

function(_ov_test_failure_library name definition)
  _ov_test_plugin_library(OVTest${name} "OVTest${name}.dll" "Program Files/Orvane/TestPlugIns"
    ${_ov_test_plugins_dir}/TestFailureLibraries.cpp)
  target_compile_definitions(OVTest${name} PRIVATE ${definition})
endfunction()
_ov_test_failure_library(NoExport OV_TEST_NO_EXPORT)
_ov_test_failure_library(NullFactory OV_TEST_NULL_FACTORY)
_ov_test_failure_library(Unresolved OV_TEST_UNRESOLVED)

# The test modules driven through a small host of the test's own.
orvane_add_test(TestPlugInsTests
  SOURCES ${_ov_test_plugins_dir}/TestPlugInsTests.cpp
  LIBS OVPlugInContract OVXml OVDeviceTesting)
target_include_directories(TestPlugInsTests PRIVATE ${_ov_test_plugins_dir})

# The header through which tests reach the test plug-ins (TestPlugInsClient.h).
add_library(OVTestPlugInsClient INTERFACE)
target_include_directories(OVTestPlugInsClient INTERFACE ${_ov_test_plugins_dir})
target_link_libraries(OVTestPlugInsClient INTERFACE OVPlugInContract OVXml)

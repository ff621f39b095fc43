# The basic format process step (PRFIXSUFIX): prefix, data and suffix.
set(_ov_basic_format_dir ${CMAKE_CURRENT_LIST_DIR}/BasicFormat)
target_sources(OVEngineCore PRIVATE
  ${_ov_basic_format_dir}/CBasicFormatPlugIn.cpp
  ${_ov_basic_format_dir}/BasicFormatSettings.cpp
  ${_ov_basic_format_dir}/BasicFormatText.cpp)

# The step alone behind the plug-in test harness.
orvane_add_test(BasicFormatTests
  SOURCES ${_ov_basic_format_dir}/CBasicFormatPlugInTests.cpp
  LIBS OVEngineCore OVPlugInTestHarness)

# The step in real data paths between the test input and the test output, on a
# throw-away device.
orvane_add_test(BasicFormatDataPathTests
  SOURCES ${_ov_basic_format_dir}/BasicFormatDataPathTests.cpp
  LIBS OVEngineCore OVDataPathFakes OVTestPlugInsClient OVDeviceTesting)
add_dependencies(BasicFormatDataPathTests OVTestPlugIns)

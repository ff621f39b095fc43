# The scanner input's devices (CScannerDevice): settings, control, window and read
# threads, label records, the driver parameters and the scanner's definition.
set(_ov_scanner_device_dir ${CMAKE_CURRENT_LIST_DIR}/Scanner)
target_sources(OVEngineCore PRIVATE
  ${_ov_scanner_device_dir}/CScannerDevice.cpp
  ${_ov_scanner_device_dir}/CScannerDeviceSettings.cpp
  ${_ov_scanner_device_dir}/CScannerDeviceControl.cpp
  ${_ov_scanner_device_dir}/CScannerDeviceRead.cpp
  ${_ov_scanner_device_dir}/ScannerLabelRecord.cpp
  ${_ov_scanner_device_dir}/CScannerDeviceDefinition.cpp
  ${_ov_scanner_device_dir}/ScannerParamRecord.cpp
  ${_ov_scanner_device_dir}/ScannerDriverParams.cpp
  ${_ov_scanner_device_dir}/ScannerDecoderParams.cpp
  ${_ov_scanner_device_dir}/ScannerReaderParams.cpp
  ${_ov_scanner_device_dir}/ScannerVknAttributes.cpp
  ${_ov_scanner_device_dir}/ScannerCurrentValues.cpp
  ${_ov_scanner_device_dir}/ScannerDefinition.cpp)

# The devices hosted by the real scanner input behind the plug-in test harness, on a
# throw-away device with the stand-in scanner (Trevik32.dll) and trigger libraries.
orvane_add_test(ScannerDeviceTests
  SOURCES ${_ov_scanner_device_dir}/CScannerDeviceSettingsTests.cpp
          ${_ov_scanner_device_dir}/CScannerDeviceReadTests.cpp
          ${_ov_scanner_device_dir}/CScannerDeviceControlTests.cpp
          ${_ov_scanner_device_dir}/CScannerDriverParamsTests.cpp
  LIBS OVEngineCore OVPlugInTestHarness OVDeviceTesting)
add_dependencies(ScannerDeviceTests OVTrevik OVQnt)

# The plug-in manager with the built-in module factory (in OVEngineCore).
target_sources(OVEngineCore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CPlugInManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CBuiltInClassFactory.cpp)
target_link_libraries(OVEngineCore PUBLIC OVEngineUtilities OVEngineLogger OVEngineFeedback OVEngineWatchers OVEngineDataPaths OVEngineConfig
  OVDataIterator OVBasicFormatPlugIn OVClipboardPlugIn OVKeystrokePlugIn OVQueuePlugIn OVScannerPlugIn)

# The plug-in manager's tests load the test plug-in libraries (PlugIns/TestPlugIns.cmake)
# from the device's test overlay.
orvane_add_test(PlugInManagerTests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CPlugInManagerTests.cpp ${CMAKE_CURRENT_LIST_DIR}/CBuiltInClassFactoryTests.cpp
  LIBS OVEngineCore OVDeviceTesting)
target_include_directories(PlugInManagerTests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../PlugIns/TestPlugIns)
add_dependencies(PlugInManagerTests OVTestPlugIns OVTestSecond OVTestNoExport OVTestNullFactory OVTestUnresolved)

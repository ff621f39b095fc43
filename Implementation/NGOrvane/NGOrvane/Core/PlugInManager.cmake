# The plug-in manager with the built-in module factory (in OVEngineCore), and the
# file, folder, registry and process utilities with the engine log hook: a static
# library of their own, which every program that uses them links (the engine through
# OVEngineCore, and OVCtlApp, OVDemo and ovhttpd directly).
add_library(OVEngineUtilities STATIC
  ${CMAKE_CURRENT_LIST_DIR}/EngineUtilities.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EngineLog.cpp)
target_include_directories(OVEngineUtilities
  PUBLIC ${CMAKE_CURRENT_LIST_DIR}
  PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../PlugIns)
target_link_libraries(OVEngineUtilities PUBLIC OVPlatform OVNames PRIVATE orvane_warnings)

target_sources(OVEngineCore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CPlugInManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CBuiltInClassFactory.cpp)
target_link_libraries(OVEngineCore PUBLIC OVEngineUtilities)

orvane_add_test(EngineUtilitiesTests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/EngineUtilitiesTests.cpp
  LIBS OVEngineUtilities OVDeviceTesting)

# The plug-in manager's tests load the test plug-in libraries (PlugIns/TestPlugIns.cmake)
# from the device's test overlay.
orvane_add_test(PlugInManagerTests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CPlugInManagerTests.cpp ${CMAKE_CURRENT_LIST_DIR}/CBuiltInClassFactoryTests.cpp
  LIBS OVEngineCore OVDeviceTesting)
target_include_directories(PlugInManagerTests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../PlugIns/TestPlugIns)
add_dependencies(PlugInManagerTests OVTestPlugIns OVTestSecond OVTestNoExport OVTestNullFactory OVTestUnresolved)

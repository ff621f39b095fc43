# The data paths: the Routers that host the plug-ins, the data-path manager, and the
# plug-in test harness that every plug-in's tests use.
target_sources(OVEngineCore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CRouter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CDeliveryTracker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CDataPathManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CDataPathManagerRun.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CDataPathManagerStop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CDataPathManagerRouting.cpp)

# One plug-in behind a recording host (Testing/PlugInTestHarness.h).
add_library(OVPlugInTestHarness STATIC ${CMAKE_CURRENT_LIST_DIR}/Testing/PlugInTestHarness.cpp)
target_include_directories(OVPlugInTestHarness PUBLIC ${CMAKE_CURRENT_LIST_DIR}/Testing)
target_link_libraries(OVPlugInTestHarness PUBLIC OVPlugInContract OVXml PRIVATE orvane_warnings)
orvane_add_test(PlugInTestHarnessTests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/Testing/PlugInTestHarnessTests.cpp
  LIBS OVPlugInTestHarness)

# Routers and data paths with fake plug-ins and a fake engine (kernel objects need a
# device, so the tests run on a throw-away one).
add_library(OVDataPathFakes STATIC ${CMAKE_CURRENT_LIST_DIR}/Testing/DataPathFakes.cpp)
target_include_directories(OVDataPathFakes PUBLIC ${CMAKE_CURRENT_LIST_DIR}/Testing)
target_link_libraries(OVDataPathFakes PUBLIC OVEngineCore PRIVATE orvane_warnings)
orvane_add_test(DataPathTests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CRouterTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CDataPathManagerTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DataPathRoutingTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DataPathConcurrencyTests.cpp
  LIBS OVDataPathFakes OVDeviceTesting)

# The real test plug-in library through the plug-in manager on a throw-away device.
orvane_add_test(DataPathEndToEndTests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DataPathEndToEndTests.cpp
  LIBS OVDataPathFakes OVDeviceTesting)
target_include_directories(DataPathEndToEndTests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../PlugIns/TestPlugIns)
add_dependencies(DataPathEndToEndTests OVTestPlugIns)

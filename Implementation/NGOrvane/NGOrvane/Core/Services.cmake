# The service modules: the logger (CLogger, its settings and file paths, the masking of
# card data for the data log) and the feedback module (CFeedbackModule with its device
# library bindings, and the feedback-settings functions every plug-in uses).
target_sources(OVEngineCore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CLogger.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CLoggerCopies.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LogSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LogFilePath.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LogCardData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CFeedbackModule.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NotifyLibrary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BeeperVolume.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FeedbackDeviceModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FeedbackSettingsIo.cpp)

# On a throw-away device; the feedback tests play on the stand-in device libraries of
# the device image.
orvane_add_test(LoggerTests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CLoggerTests.cpp ${CMAKE_CURRENT_LIST_DIR}/LogCardDataTests.cpp
  LIBS OVEngineCore OVDeviceTesting)
# The logger's write calls, seen through a WriteFile of the test program's own.
orvane_add_test(LoggerWriteTests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CLoggerWriteTests.cpp
  LIBS OVEngineCore OVDeviceTesting)
target_link_libraries(LoggerWriteTests PRIVATE ${CMAKE_DL_LIBS})
orvane_add_test(FeedbackTests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CFeedbackModuleTests.cpp ${CMAKE_CURRENT_LIST_DIR}/FeedbackSettingsIoTests.cpp
  LIBS OVEngineCore OVDeviceTesting)

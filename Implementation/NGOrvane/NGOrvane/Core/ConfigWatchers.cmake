# The configuration watchers that the configuration manager owns: the folder watcher
# (change notifications of the Config and Profiles folders) and the foreground watcher.
set(ORVANE_CONFIG_WATCHER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CFolderWatcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CForegroundWatcher.cpp)
target_sources(OVEngineCore PRIVATE ${ORVANE_CONFIG_WATCHER_SOURCES})

# Real threads, files and windows on a throw-away device; the foreground test starts the
# device's text application. The watchers need only the shared utilities, so their tests
# build them with those alone.
orvane_add_test(ConfigWatcherTests
  SOURCES
    ${ORVANE_CONFIG_WATCHER_SOURCES}
    ${CMAKE_CURRENT_LIST_DIR}/CFolderWatcherTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CForegroundWatcherTests.cpp
  LIBS OVEngineUtilities OVDeviceTesting)
target_include_directories(ConfigWatcherTests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_LIST_DIR}/Testing ${CMAKE_CURRENT_LIST_DIR}/../PlugIns)
add_dependencies(ConfigWatcherTests OVTextApp)

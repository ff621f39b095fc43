# The configuration manager: the configuration documents (validity, comparison, defaults,
# profile files), the registry settings and CConfigManager itself, in OVEngineCore.
target_sources(OVEngineCore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ConfigDocuments.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConfigSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CConfigManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CConfigManagerProfiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CConfigManagerDefaults.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CConfigManagerAutoStart.cpp)

# On a throw-away device with the real test plug-ins (PlugIns/TestPlugIns.cmake).
orvane_add_test(ConfigManagerTests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConfigDocumentsTests.cpp ${CMAKE_CURRENT_LIST_DIR}/CConfigManagerTests.cpp
  LIBS OVEngineCore OVDataPathFakes OVTestPlugInsClient OVDeviceTesting)
add_dependencies(ConfigManagerTests OVTestPlugIns OVTextApp)

# The engine object (CEngine, its window procedure and its view of the configuration
# manager) in OVEngineCore, and the engine program Orvane.exe.
target_sources(OVEngineCore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CEngine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CEngineStatus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CEngineCapture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CEngineAutoStart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CEngineConfig.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EngineWindow.cpp)
target_link_libraries(OVEngineCore PUBLIC OVEnginePlugInManager OVEngineConfig OVEngineDataPaths
  OVEngineWatchers OVEngineLogger OVDataIterator OVEngineUtilities)

set(ORVANE_ENGINE_PROGRAM_DIR ${CMAKE_CURRENT_LIST_DIR}/..)
add_executable(Orvane ${ORVANE_ENGINE_PROGRAM_DIR}/Orvane.cpp)
target_link_libraries(Orvane PRIVATE OVEngineCore orvane_warnings)
orvane_device_program(Orvane "Orvane.exe" "Program Files/Orvane")
orvane_add_resources(Orvane ${ORVANE_ENGINE_PROGRAM_DIR}/Orvane.resources)

# The window procedure and the engine object with a fake configuration manager, the
# real plug-in manager and data paths, on a throw-away device with the test plug-ins.
orvane_add_test(EngineTests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/EngineWindowTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CEngineTests.cpp
  LIBS OVEngineCore OVDeviceTesting)
target_include_directories(EngineTests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../PlugIns/TestPlugIns ${CMAKE_CURRENT_LIST_DIR}/Testing)
add_dependencies(EngineTests OVTestPlugIns)

# The real Orvane.exe on a throw-away device.
orvane_add_test(EngineProgramTests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/EngineProgramTests.cpp
  LIBS OVEngineCore OVDeviceTesting)
target_include_directories(EngineProgramTests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../PlugIns/TestPlugIns)
add_dependencies(EngineProgramTests Orvane OVTestPlugIns)

# Engine start to the first profile loaded, against a device program that does nothing.
orvane_add_benchmark(EngineStartBenchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/EngineStartBenchmark.cpp
  LIBS OVEngineCore OVDeviceTesting)
if(TARGET EngineStartBenchmark)
  add_dependencies(EngineStartBenchmark Orvane OVTestPlugIns OVEngineTestSignal OVProcTest)
endif()

add_dependencies(EngineProgramTests OVEngineTestSignal)

# The real Orvane.exe choosing and reloading profiles on a throw-away device, and typing
# what the output macros read from it into the text application.
orvane_add_test(EngineProfileTests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/EngineProfileTests.cpp
  LIBS OVEngineCore OVDeviceTesting OVInputTestSupport)
add_dependencies(EngineProfileTests Orvane OVTestPlugIns OVEngineTestSignal OVTextApp Coredll aygshell)

# A rewritten profile file to the new data paths running.
orvane_add_benchmark(EngineProfileBenchmark
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/EngineProfileBenchmark.cpp
  LIBS OVEngineCore OVDeviceTesting)
if(TARGET EngineProfileBenchmark)
  add_dependencies(EngineProfileBenchmark Orvane OVTestPlugIns OVEngineTestSignal)
endif()

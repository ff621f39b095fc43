# The message-queue channel of the control API (Channel/CMsgQueue): built once and linked
# by the engine and by the control API object.
add_library(OVMsgQueueChannel STATIC ${CMAKE_CURRENT_LIST_DIR}/Channel/CMsgQueue.cpp)
target_include_directories(OVMsgQueueChannel PUBLIC ${CMAKE_CURRENT_LIST_DIR}/Channel)
target_link_libraries(OVMsgQueueChannel PUBLIC OVXml OVPlatform PRIVATE orvane_warnings)
# Never exported from a shared library that links it (the control API object).
orvane_hidden_visibility(OVMsgQueueChannel)

# Tests on a throw-away device: in one process, and against the peer program
# OVChannelPeer.exe (test overlay of the device image).
add_executable(OVChannelPeer ${CMAKE_CURRENT_LIST_DIR}/Channel/Testing/ChannelPeer.cpp)
target_include_directories(OVChannelPeer PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Channel/Testing)
target_link_libraries(OVChannelPeer PRIVATE OVMsgQueueChannel orvane_warnings)
orvane_device_program(OVChannelPeer "OVChannelPeer.exe" "Program Files/Orvane" TEST)

orvane_add_test(MsgQueueChannelTests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Channel/CMsgQueueTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Channel/CMsgQueueCrossProcessTests.cpp
  LIBS OVMsgQueueChannel OVDeviceTesting)
target_include_directories(MsgQueueChannelTests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Channel/Testing)
add_dependencies(MsgQueueChannelTests OVChannelPeer)

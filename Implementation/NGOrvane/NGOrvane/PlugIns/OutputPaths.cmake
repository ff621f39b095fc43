# The data paths of the output plug-ins (keystroke, clipboard): registration, removal
# and the one-at-a-time delivery of their packets.
target_sources(OVEngineCore PRIVATE ${CMAKE_CURRENT_LIST_DIR}/OutputPaths/COutputPaths.cpp)

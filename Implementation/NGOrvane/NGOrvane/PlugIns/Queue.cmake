# The queue step (QUEUE): a bounded packet queue and a worker thread per data path.
set(_ov_queue_dir ${CMAKE_CURRENT_LIST_DIR}/Queue)
target_sources(OVEngineCore PRIVATE
  ${_ov_queue_dir}/CQueuePlugIn.cpp
  ${_ov_queue_dir}/CSourceQueue.cpp
  ${_ov_queue_dir}/CQueuedPacket.cpp)

# The step alone behind the plug-in test harness, and in real data paths between fake
# inputs and outputs; both on a throw-away device (events, threads, registry).
orvane_add_test(QueuePlugInTests
  SOURCES ${_ov_queue_dir}/CQueuePlugInTests.cpp ${_ov_queue_dir}/QueueDataPathTests.cpp
  LIBS OVEngineCore OVDataPathFakes OVPlugInTestHarness OVDeviceTesting)

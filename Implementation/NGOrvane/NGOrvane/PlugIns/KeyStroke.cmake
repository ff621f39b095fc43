# The keystroke output plug-in (KEYSTROKE): the plug-in, its key map, its settings, the
# key sending and the input-method services it uses.
set(_ov_keystroke_dir ${CMAKE_CURRENT_LIST_DIR}/KeyStroke)
target_sources(OVEngineCore PRIVATE
  ${_ov_keystroke_dir}/CKeystrokePlugIn.cpp
  ${_ov_keystroke_dir}/CKeystrokeKeyMap.cpp
  ${_ov_keystroke_dir}/KeystrokeSettings.cpp
  ${_ov_keystroke_dir}/CKeySender.cpp
  ${_ov_keystroke_dir}/CInputMethods.cpp)

# Through the plug-in test harness, typing into the text application of a throw-away
# device, with the stand-in input-method libraries in its \Windows folder.
orvane_add_test(KeystrokePlugInTests
  SOURCES ${_ov_keystroke_dir}/CKeystrokePlugInTests.cpp ${_ov_keystroke_dir}/KeystrokeSettingsTests.cpp
  LIBS OVEngineCore OVPlugInTestHarness OVInputTestSupport)
add_dependencies(KeystrokePlugInTests OVTextApp Coredll aygshell)

# The real Orvane.exe on a throw-away device: a packet of the signalled test input
# through the basic format step and the keystroke output into the text application.
orvane_add_test(KeystrokeEngineTests
  SOURCES ${_ov_keystroke_dir}/KeystrokeEngineTests.cpp
  LIBS OVEngineCore OVDeviceTesting OVInputTestSupport)
add_dependencies(KeystrokeEngineTests Orvane OVEngineTestSignal OVTextApp Coredll aygshell)

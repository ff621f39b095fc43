# The clipboard output plug-in (CLIPBOARD): the plug-in, its settings and the pasting.
# It types its keys through the keystroke output's key sender and key map.
set(_ov_clipboard_dir ${CMAKE_CURRENT_LIST_DIR}/Clipboard)
target_sources(OVEngineCore PRIVATE
  ${_ov_clipboard_dir}/CClipboardPlugIn.cpp
  ${_ov_clipboard_dir}/ClipboardSettings.cpp
  ${_ov_clipboard_dir}/CClipboardPaster.cpp)

# Through the plug-in test harness, pasting into the text application of a throw-away
# device.
orvane_add_test(ClipboardPlugInTests
  SOURCES ${_ov_clipboard_dir}/CClipboardPlugInTests.cpp ${_ov_clipboard_dir}/ClipboardSettingsTests.cpp
  LIBS OVEngineCore OVPlugInTestHarness OVInputTestSupport)
add_dependencies(ClipboardPlugInTests OVTextApp OVInputTest)

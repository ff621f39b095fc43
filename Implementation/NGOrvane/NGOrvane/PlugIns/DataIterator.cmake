# The output data iterator (escapes and macros) that the keystroke and clipboard
# outputs share, and its tests.
set(_ov_iterator_dir ${CMAKE_CURRENT_LIST_DIR}/DataIterator)
set(_ov_iterator_sources
  ${_ov_iterator_dir}/CDataIterator.cpp
  ${_ov_iterator_dir}/CMacroExpander.cpp
  ${_ov_iterator_dir}/CDeviceTexts.cpp
  ${_ov_iterator_dir}/IpAddressText.cpp
  ${_ov_iterator_dir}/LabelTypeTable.cpp
  ${_ov_iterator_dir}/DataIteratorEngine.cpp)
target_sources(OVEngineCore PRIVATE ${_ov_iterator_sources})
target_include_directories(OVEngineCore PUBLIC ${_ov_iterator_dir})

# The tests build the iterator's own sources, so they need nothing else of the core.
orvane_add_test(DataIteratorTests
  SOURCES
    ${_ov_iterator_sources}
    ${_ov_iterator_dir}/CDataIteratorTests.cpp
    ${_ov_iterator_dir}/CMacroExpanderTests.cpp
  LIBS OVPlugInTestHarness OVDeviceTesting OVPlatform)
target_include_directories(DataIteratorTests PRIVATE ${_ov_iterator_dir})
add_dependencies(DataIteratorTests OVPxd OVQnt)

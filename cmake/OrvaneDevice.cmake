# The device image: the folder tree of a fresh virtual device, laid out by the build in
# ${CMAKE_BINARY_DIR}/device-image. Its programs and libraries are Linux files under
# their device names, so the system finds, starts and loads them as on the device.
#
#   orvane_device_program(<target> <device name> <device folder> [TEST])
#       An executable that is a device program: links OVWinMain (its main() calls the
#       program's WinMain) and OVPlatform, builds with hidden symbols, and is copied
#       after each build to <image>/<device folder>/<device name>, e.g.
#       orvane_device_program(Orvane "Orvane.exe" "Program Files/Orvane").
#   orvane_device_library(<target> <device name> <device folder> [TEST])
#       A shared library (SHARED or MODULE) under its device name, e.g. a plug-in in
#       "Program Files/Orvane/PlugIns" or a stand-in device library in "Windows". Links
#       OVPlatform and builds with hidden symbols: mark entry points ORVANE_EXPORT.
#   orvane_device_files(<device folder> [TEST] <files>...)
#       Data files, copied when they change.
#   orvane_hidden_visibility(<target>)
#       Hidden symbols and inlines for a target that is no device file.
#
# Programs and libraries find libOVPlatform.so in the image's Windows folder through
# an $ORIGIN-relative RPATH computed from the depth of their folder, so a device works
# wherever its folder lies. The files are meant to run from a device (a copy of the
# image), not from the build tree.
#
# TEST puts the file into the test overlay ${CMAKE_BINARY_DIR}/device-image-tests
# instead: the device test fixture (Implementation/Platform/Testing) lays the overlay
# over the image; "ovdevice init" leaves it out unless asked with --tests.
#
# Targets: orvane_device_image and orvane_device_test_image (both part of "all").
# The registry of a fresh device is the file named by the global property
# ORVANE_DEVICE_REGISTRY_IMAGE (set by the Registry area); the image holds it as
# .device/registry.reg.

set(ORVANE_DEVICE_IMAGE_DIR "${CMAKE_BINARY_DIR}/device-image")
set(ORVANE_DEVICE_TEST_IMAGE_DIR "${CMAKE_BINARY_DIR}/device-image-tests")
set(ORVANE_DEVICE_FOLDERS
  "Windows"
  "Program Files/Orvane"
  "Program Files/Orvane/Config"
  "Program Files/Orvane/Config/Profiles"
  "Program Files/Orvane/PlugIns"
  "Program Files/Orvane/Wav"
  "Program Files/Orvane/Link"
  "Program Files/Orvane/OVUI"
  "Program Files/Orvane/Barcode"
  "Temp"
  "Application")

set(_orvane_device_mkdirs "")
foreach(_folder IN LISTS ORVANE_DEVICE_FOLDERS)
  file(MAKE_DIRECTORY "${ORVANE_DEVICE_IMAGE_DIR}/${_folder}")
  list(APPEND _orvane_device_mkdirs COMMAND ${CMAKE_COMMAND} -E make_directory "${ORVANE_DEVICE_IMAGE_DIR}/${_folder}")
endforeach()
file(MAKE_DIRECTORY "${ORVANE_DEVICE_TEST_IMAGE_DIR}")

# The folders again at build time, for an image folder that was removed.
add_custom_target(orvane_device_image ALL ${_orvane_device_mkdirs} VERBATIM)
add_custom_target(orvane_device_test_image ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory "${ORVANE_DEVICE_TEST_IMAGE_DIR}" VERBATIM)
add_dependencies(orvane_device_test_image orvane_device_image)

function(orvane_hidden_visibility target)
  set_target_properties(${target} PROPERTIES
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# "$ORIGIN/../../Windows" for a file in "Program Files/Orvane".
function(_orvane_device_rpath folder out)
  string(REPLACE "/" ";" _parts "${folder}")
  set(_rpath "$ORIGIN")
  foreach(_part IN LISTS _parts)
    if(NOT _part STREQUAL "")
      string(APPEND _rpath "/..")
    endif()
  endforeach()
  set(${out} "${_rpath}/Windows" PARENT_SCOPE)
endfunction()

function(_orvane_device_image_of test image property)
  if(test)
    set(${image} "${ORVANE_DEVICE_TEST_IMAGE_DIR}" PARENT_SCOPE)
    set(${property} ORVANE_DEVICE_TEST_TARGETS PARENT_SCOPE)
  else()
    set(${image} "${ORVANE_DEVICE_IMAGE_DIR}" PARENT_SCOPE)
    set(${property} ORVANE_DEVICE_TARGETS PARENT_SCOPE)
  endif()
endfunction()

function(_orvane_device_binary target name folder test)
  _orvane_device_image_of("${test}" _image _property)
  _orvane_device_rpath("${folder}" _rpath)
  orvane_hidden_visibility(${target})
  set_target_properties(${target} PROPERTIES
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "${_rpath}")
  set(_dest "${_image}/${folder}")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory "${_dest}"
    COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_FILE:${target}>" "${_dest}/${name}"
    VERBATIM)
  set_property(GLOBAL APPEND PROPERTY ${_property} ${target})
endfunction()

function(orvane_device_program target name folder)
  cmake_parse_arguments(ARG "TEST" "" "" ${ARGN})
  target_link_libraries(${target} PRIVATE OVWinMain OVPlatform)
  _orvane_device_binary(${target} "${name}" "${folder}" "${ARG_TEST}")
endfunction()

function(orvane_device_library target name folder)
  cmake_parse_arguments(ARG "TEST" "" "" ${ARGN})
  target_link_libraries(${target} PRIVATE OVPlatform)
  _orvane_device_binary(${target} "${name}" "${folder}" "${ARG_TEST}")
endfunction()

function(orvane_device_files folder)
  cmake_parse_arguments(ARG "TEST" "" "" ${ARGN})
  _orvane_device_image_of("${ARG_TEST}" _image _property)
  set(_outputs "")
  foreach(_file IN LISTS ARG_UNPARSED_ARGUMENTS)
    get_filename_component(_source "${_file}" ABSOLUTE)
    get_filename_component(_leaf "${_file}" NAME)
    set(_output "${_image}/${folder}/${_leaf}")
    add_custom_command(OUTPUT "${_output}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${_image}/${folder}"
      COMMAND ${CMAKE_COMMAND} -E copy "${_source}" "${_output}"
      DEPENDS "${_source}" VERBATIM)
    list(APPEND _outputs "${_output}")
  endforeach()
  get_property(_count GLOBAL PROPERTY ORVANE_DEVICE_FILES_COUNT)
  if(NOT _count)
    set(_count 0)
  endif()
  math(EXPR _count "${_count} + 1")
  set_property(GLOBAL PROPERTY ORVANE_DEVICE_FILES_COUNT ${_count})
  add_custom_target(orvane_device_files_${_count} ALL DEPENDS ${_outputs})
  set_property(GLOBAL APPEND PROPERTY ${_property} orvane_device_files_${_count})
endfunction()

# At the end of the top-level configuration, when every area has added its files: the
# platform library and the registry into the image, and the image's dependencies.
function(_orvane_device_finish)
  set(_platform "${ORVANE_DEVICE_IMAGE_DIR}/Windows/libOVPlatform.so")
  set(_outputs "${_platform}")
  add_custom_command(OUTPUT "${_platform}"
    COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_FILE:OVPlatform>" "${_platform}"
    DEPENDS OVPlatform VERBATIM)
  get_property(_registry GLOBAL PROPERTY ORVANE_DEVICE_REGISTRY_IMAGE)
  if(_registry)
    set(_reg_output "${ORVANE_DEVICE_IMAGE_DIR}/.device/registry.reg")
    add_custom_command(OUTPUT "${_reg_output}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${ORVANE_DEVICE_IMAGE_DIR}/.device"
      COMMAND ${CMAKE_COMMAND} -E copy "${_registry}" "${_reg_output}"
      DEPENDS "${_registry}" VERBATIM)
    list(APPEND _outputs "${_reg_output}")
  endif()
  add_custom_target(orvane_device_platform ALL DEPENDS ${_outputs})
  add_dependencies(orvane_device_image orvane_device_platform)
  get_property(_targets GLOBAL PROPERTY ORVANE_DEVICE_TARGETS)
  if(_targets)
    add_dependencies(orvane_device_image ${_targets})
  endif()
  get_property(_test_targets GLOBAL PROPERTY ORVANE_DEVICE_TEST_TARGETS)
  if(_test_targets)
    add_dependencies(orvane_device_test_image ${_test_targets})
  endif()
endfunction()
cmake_language(DEFER CALL _orvane_device_finish)

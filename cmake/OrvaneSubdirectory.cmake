# orvane_add_subdirectory(<dir>): add_subdirectory for a folder that must have a build file
# of its own. A folder without one stops the configure step with a message naming it, so a
# lost build file can never drop targets or tests without notice.
function(orvane_add_subdirectory dir)
  if(IS_ABSOLUTE "${dir}")
    set(_ov_dir "${dir}")
  else()
    set(_ov_dir "${CMAKE_CURRENT_SOURCE_DIR}/${dir}")
  endif()
  if(NOT EXISTS "${_ov_dir}/CMakeLists.txt")
    file(RELATIVE_PATH _ov_rel "${CMAKE_SOURCE_DIR}" "${_ov_dir}")
    message(FATAL_ERROR "Orvane: the folder ${_ov_rel} has no CMakeLists.txt; every folder "
      "that builds something needs its own build file.")
  endif()
  add_subdirectory("${dir}" ${ARGN})
endfunction()

# orvane_add_resources(<target> <resource file>): compiles a module's resource file
# (strings, icons, bitmaps, accelerator tables; the format is described in
# Implementation/Platform/Resources/Compiler/ResourceScript.h) into the module.
#
# The target must be a program or a shared library, and has at most one resource file.
# The resource compiler turns the file into a C++ source that is added to the target;
# the module then registers its resources with the platform when it is loaded, so
# LoadStringW, LoadIconW, LoadBitmapW and LoadAcceleratorsW find them through the
# module's instance handle. The target is linked to OVPlatform. Editing the resource
# file or an image file it names rebuilds the source.
function(orvane_add_resources target file)
  if(NOT TARGET ${target})
    message(FATAL_ERROR "orvane_add_resources: no target ${target}")
  endif()
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
    message(FATAL_ERROR "orvane_add_resources: ${target} is a ${type}; resources belong to a program or a shared library")
  endif()
  get_target_property(existing ${target} ORVANE_RESOURCE_FILE)
  if(existing)
    message(FATAL_ERROR "orvane_add_resources: ${target} already has the resource file ${existing}")
  endif()

  get_filename_component(source "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND OrvaneResourceCompiler "${source}" "${output}" --depfile "${output}.d"
    DEPENDS OrvaneResourceCompiler "${source}"
    DEPFILE "${output}.d"
    COMMENT "Compiling the resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
  target_link_libraries(${target} PRIVATE OVPlatform)
  set_property(TARGET ${target} PROPERTY ORVANE_RESOURCE_FILE "${source}")
endfunction()

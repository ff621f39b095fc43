# Configures a copy of the source tree with one folder's build file removed and expects the
# configure step to fail with the message that names the folder. Run with
#   cmake -DORVANE_SOURCE_DIR=<tree> -DORVANE_WORK_DIR=<scratch> -DORVANE_FOLDER=<folder> -P <this>
foreach(_var ORVANE_SOURCE_DIR ORVANE_WORK_DIR ORVANE_FOLDER)
  if(NOT DEFINED ${_var})
    message(FATAL_ERROR "${_var} is not set")
  endif()
endforeach()

string(MAKE_C_IDENTIFIER "${ORVANE_FOLDER}" _ov_tag)
set(_ov_copy "${ORVANE_WORK_DIR}/${_ov_tag}/source")
set(_ov_build "${ORVANE_WORK_DIR}/${_ov_tag}/build")
file(REMOVE_RECURSE "${ORVANE_WORK_DIR}/${_ov_tag}")
file(MAKE_DIRECTORY "${_ov_copy}")
file(COPY "${ORVANE_SOURCE_DIR}/CMakeLists.txt" "${ORVANE_SOURCE_DIR}/cmake"
  "${ORVANE_SOURCE_DIR}/Implementation" DESTINATION "${_ov_copy}")

if(NOT EXISTS "${_ov_copy}/${ORVANE_FOLDER}/CMakeLists.txt")
  message(FATAL_ERROR "${ORVANE_FOLDER} has no CMakeLists.txt to take away")
endif()
file(REMOVE "${_ov_copy}/${ORVANE_FOLDER}/CMakeLists.txt")

execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${_ov_copy}" -B "${_ov_build}" -G Ninja
          -DORVANE_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
  RESULT_VARIABLE _ov_result OUTPUT_VARIABLE _ov_out ERROR_VARIABLE _ov_err)
file(REMOVE_RECURSE "${ORVANE_WORK_DIR}/${_ov_tag}")

if(_ov_result EQUAL 0)
  message(FATAL_ERROR "configure passed without ${ORVANE_FOLDER}/CMakeLists.txt")
endif()
string(REPLACE "\n" " " _ov_err_line "${_ov_err}")
string(REGEX REPLACE " +" " " _ov_err_line "${_ov_err_line}")
if(NOT _ov_err_line MATCHES "the folder ${ORVANE_FOLDER} has no CMakeLists.txt")
  message(FATAL_ERROR "configure failed without naming ${ORVANE_FOLDER}:\n${_ov_err}")
endif()
message(STATUS "configure stops without ${ORVANE_FOLDER}/CMakeLists.txt")

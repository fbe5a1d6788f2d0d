# Stages what the install tests look at, once per test run:
#   STAGE/tree      the tree of `cmake --install --prefix STAGE/tree`
#   STAGE/package   the Debian package made by CPack
#   STAGE/unpacked  the package's contents (dpkg-deb -x)
# cmake -DBUILD_DIR=... -DSTAGE=... -DCPACK=... -P prepare.cmake
foreach(variable BUILD_DIR STAGE CPACK)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "prepare.cmake needs -D${variable}=...")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command} failed (${result}):\n${out}\n${err}")
  endif()
endfunction()

file(REMOVE_RECURSE "${STAGE}")
run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${STAGE}/tree")
run("${CPACK}" -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${STAGE}/package")
file(GLOB packages "${STAGE}/package/*.deb")
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "CPack made ${count} packages instead of one: ${packages}")
endif()
run(dpkg-deb -x "${packages}" "${STAGE}/unpacked")
message(STATUS "staged ${packages}")

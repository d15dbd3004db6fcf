# orvalis_host_checker(<variable>): sets <variable> to a ziptool that runs on
# the machine that configures: ORVALIS_CHECKER when it names one, else the
# one built (natively, with the host's compiler) in host-checker/. That
# build's zipkit, when it is made, is the global property ORVALIS_HOST_ZIPKIT
# (the end-to-end payloads are written with it).
function(orvalis_host_checker variable)
  if(ORVALIS_CHECKER AND NOT ORVALIS_TESTS)
    set(${variable} "${ORVALIS_CHECKER}" PARENT_SCOPE)
    return()
  endif()
  set(build ${CMAKE_BINARY_DIR}/host-checker)
  # Configured until its build files are generated: a configuration that
  # failed, or was stopped, half-way leaves a cache without them, and runs
  # again.
  if(NOT EXISTS ${build}/build.ninja AND NOT EXISTS ${build}/Makefile)
    # The cross build's compilers and flags stay out of the host's build.
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env --unset=CC --unset=CXX --unset=CFLAGS --unset=CXXFLAGS
              --unset=LDFLAGS ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR} -B ${build}
              -G "${CMAKE_GENERATOR}" -DCMAKE_BUILD_TYPE=Release -DORVALIS_TOOLS_ONLY=ON
      RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "The payload checker (ziptool for this machine) cannot be configured:\n${output}")
    endif()
  endif()
  set(targets ziptool)
  if(ORVALIS_TESTS)
    list(APPEND targets zipkit)
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${build} --target ${targets}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "The payload checker (ziptool for this machine) does not build:\n${output}")
  endif()
  set_property(GLOBAL PROPERTY ORVALIS_HOST_ZIPKIT ${build}/tools/zipkit/zipkit)
  set_property(GLOBAL PROPERTY ORVALIS_HOST_ZIPTOOL ${build}/tools/ziptool/ziptool)
  if(ORVALIS_CHECKER)
    set(${variable} "${ORVALIS_CHECKER}" PARENT_SCOPE)
  else()
    set(${variable} ${build}/tools/ziptool/ziptool PARENT_SCOPE)
  endif()
endfunction()

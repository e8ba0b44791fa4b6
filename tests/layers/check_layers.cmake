# Builds each probe of the layers' include roots (cmake -P, from the layers test) and holds it
# to what it should do: a probe that includes a header of a layer above its own must fail to
# compile for want of that header, and the one that includes a header of a layer below must
# compile. PROBES is a list of TARGET=HEADER=OUTCOME, OUTCOME being "compiles" or "refused".
set(failures 0)
foreach(probe ${PROBES})
  string(REPLACE "=" ";" fields "${probe}")
  list(GET fields 0 target)
  list(GET fields 1 header)
  list(GET fields 2 outcome)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${target}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REPLACE "." "\\." pattern "${header}")
  if(outcome STREQUAL "compiles" AND status EQUAL 0)
    message(STATUS "${target}: ${header} is included, as it may be")
  elseif(outcome STREQUAL "refused" AND NOT status EQUAL 0 AND
         output MATCHES "${pattern}'?:? (No such file or directory|file not found)")
    message(STATUS "${target}: ${header} is not found, as it must not be")
  else()
    message("${target}: ${header} should be ${outcome}, but the build gave ${status}:\n${output}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} probe(s) of the include roots went wrong")
endif()

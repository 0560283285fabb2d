# A log line used with the wrong arguments, or declared with a format that does not match them, does not
# compile; the right uses do. Run with -DCOMPILER=... -DSOURCE_DIR=... -DCASES=<number of wrong cases>.
set(source "${SOURCE_DIR}/tests/build/log_line_cases.cpp")
set(expected_reason_1 "no matching function")
set(expected_reason_2 "no matching function")
set(expected_reason_3 "no matching function")
set(expected_reason_4 "LogFormatDoesNotMatchItsArguments")
set(expected_reason_5 "LogFormatDoesNotMatchItsArguments")
set(expected_reason_6 "LogFormatDoesNotMatchItsArguments")

foreach(case RANGE 0 ${CASES})
  execute_process(
    COMMAND "${COMPILER}" -std=c++17 -fsyntax-only -I "${SOURCE_DIR}" -DLOG_LINE_CASE=${case} "${source}"
    RESULT_VARIABLE status
    ERROR_VARIABLE errors
    OUTPUT_QUIET)
  if(case EQUAL 0)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "the right uses of the catalogue do not compile:\n${errors}")
    endif()
  elseif(status EQUAL 0)
    message(FATAL_ERROR "case ${case} of ${source} compiles, but its log line has the wrong arguments")
  elseif(NOT errors MATCHES "${expected_reason_${case}}")
    message(FATAL_ERROR "case ${case} fails for another reason than '${expected_reason_${case}}':\n${errors}")
  endif()
endforeach()
message(STATUS "the right uses compile; ${CASES} wrong ones do not")

cmake_minimum_required(VERSION 3.20)
# Fails when MODULE, stripped as the release ships it, is larger than LIMIT bytes: the plug-in sits in the
# agent's process on every managed machine, and most of a larger DLL would be library code it never runs.
#
#   cmake -DSTRIP=<strip of the toolchain> -DMODULE=<dll> -DCOPY=<scratch file> -DLIMIT=<bytes> -P stripped-size.cmake
execute_process(COMMAND ${STRIP} -o ${COPY} ${MODULE} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${STRIP} cannot strip ${MODULE}")
endif()
file(SIZE ${COPY} size)
file(REMOVE ${COPY})
if(size GREATER LIMIT)
  message(FATAL_ERROR "${MODULE} is ${size} bytes stripped, more than ${LIMIT}")
endif()
message(STATUS "${MODULE}: ${size} bytes stripped (at most ${LIMIT})")

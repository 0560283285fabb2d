# Cross-compiles for 32-bit Windows with MinGW-w64's posix thread model (std::thread and std::mutex).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

# The MinGW build of GoogleTest that scripts/install-deps makes (scripts/env.sh names the
# folder; the same default applies when the variable is not set).
if(DEFINED ENV{ORVEL_MINGW_PREFIX})
  set(ORVEL_MINGW_PREFIX $ENV{ORVEL_MINGW_PREFIX})
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(ORVEL_MINGW_PREFIX $ENV{XDG_CACHE_HOME}/orvel/mingw-i686)
else()
  set(ORVEL_MINGW_PREFIX $ENV{HOME}/.cache/orvel/mingw-i686)
endif()
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32 ${ORVEL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows programs run under Wine; see cmake/wine-run.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)

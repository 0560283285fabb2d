# Build options shared by both lanes.
option(ORVEL_BUILD_TESTS "Build the tests of this lane" ON)
set(ORVEL_SANITIZE "" CACHE STRING "Native lane only: 'address' (ASan with UBSan), 'thread' (TSan) or 'fuzzer'")

# Log lines carry the calling source as a relative path: files of frame/ sit at the top of the module
# (".\domainfun.cpp"), every other file keeps its folder (".\reregist\cycle.cpp"). The later mapping wins.
add_compile_options(
  "-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=./"
  "-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/frame/=./"
  -Wall -Wextra -Wnon-virtual-dtor)

if(WIN32)
  # The plug-in and its doubles import Windows system libraries only: the runtime goes in statically.
  add_link_options(-static -static-libgcc -static-libstdc++)
  # __MINGW_USE_VC2005_COMPAT gives a 64-bit time_t, whose time, localtime and mktime are msvcrt's
  # _time64, _localtime64 and _mktime64: MinGW's i686 default is 32 bits, which end on 2038-01-19.
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601
    __MINGW_USE_VC2005_COMPAT)
elseif(ORVEL_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(ORVEL_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(ORVEL_SANITIZE STREQUAL "fuzzer")
  add_compile_options(-fsanitize=address,undefined,fuzzer-no-link -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# The worker's wait step; the shipped plug-in waits whole minutes, test builds may shorten it.
set(ORVEL_WAIT_STEP_MS 60000)

# Build options shared by both lanes.
option(ORVEL_BUILD_TESTS "Build the tests of this lane" ON)
set(ORVEL_SANITIZE "" CACHE STRING "Native lane only: 'address' (ASan with UBSan), 'thread' (TSan) or 'fuzzer'")

# Log lines carry the calling source as a relative path: files of plugin/ sit at the top of the module
# (".\domainfun.cpp"), every other file keeps its folder (".\reregist\cycle.cpp"). The later mapping wins.
add_compile_options(
  "-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=./"
  "-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/plugin/=./"
  -Wall -Wextra $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>)

if(WIN32)
  # The plug-in and its doubles import Windows system libraries only: the runtime goes in statically.
  add_link_options(-static -static-libgcc -static-libstdc++)
  # __MINGW_USE_VC2005_COMPAT gives a 64-bit time_t, whose time, localtime and mktime are msvcrt's
  # _time64, _localtime64 and _mktime64: MinGW's i686 default is 32 bits, which end on 2038-01-19.
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601
    __MINGW_USE_VC2005_COMPAT)
  # Mitigations: a guard on every frame with a local array or address-taken local, and size checks on the
  # C library's calls where the compiler knows the buffer (MinGW-w64's headers carry them). orvel.dll
  # defines the guard and the failure reports itself (startup/stack_protector.c); other programs of the
  # lane take them from the toolchain's libssp, which the link option adds.
  add_compile_options(-fstack-protector-strong -D_FORTIFY_SOURCE=2)
  add_link_options(-fstack-protector-strong)
  # Size: every function and object in its own section, so that the linker drops what nothing reaches.
  add_compile_options(-ffunction-sections -fdata-sections)
  add_link_options(-Wl,--gc-sections)
  # Reproducible debug information: the source and build folders do not appear in it (the build folder's
  # mapping comes later, so it wins where the build folder lies inside the source folder).
  add_compile_options(
    "-fdebug-prefix-map=${PROJECT_SOURCE_DIR}=."
    "-fdebug-prefix-map=${PROJECT_BINARY_DIR}=.")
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

# A link map of every binary, maps/<target>.map: scripts/release names the linked components from them.
option(ORVEL_LINK_MAPS "Write a link map of every binary into maps/ of the build folder" OFF)
if(ORVEL_LINK_MAPS)
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/maps)
  add_link_options("LINKER:-Map=${PROJECT_BINARY_DIR}/maps/$<TARGET_PROPERTY:NAME>.map")
endif()

# The worker's wait step; the shipped plug-in waits whole minutes, test builds may shorten it.
set(ORVEL_WAIT_STEP_MS 60000)

# The version of the build (cmake/OrvelVersion.cmake says how it follows from the history): worked out
# now, so that orvel-version.txt and the generated files exist after configuring, and again on every build
# by the target orvel_version, on which whatever shows the version depends. orvel-version.txt is for
# scripts that name files after the version (scripts/release).
set(ORVEL_VERSION_COMMAND ${CMAKE_COMMAND}
  -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DPROJECT_VERSION=${PROJECT_VERSION} -DBINARY_DIR=${PROJECT_BINARY_DIR})
set(ORVEL_VERSION_FILES ${PROJECT_BINARY_DIR}/orvel-version.txt ${PROJECT_BINARY_DIR}/orvel_version.h)
if(WIN32)
  # The VERSIONINFO of orvel.dll, orvel-host.exe, the doubles, orvel-sha256.exe and orvel-wintest.exe.
  string(JOIN "," ORVEL_RC_TEMPLATES plugin/orvel.rc.in tools/orvel_host/orvel-host.rc.in
    tools/doubles/common/double.rc.in tools/sha256/orvel-sha256.rc.in tools/wintest/orvel-wintest.rc.in)
  list(APPEND ORVEL_VERSION_COMMAND -DRC_TEMPLATES=${ORVEL_RC_TEMPLATES})
  list(APPEND ORVEL_VERSION_FILES ${PROJECT_BINARY_DIR}/plugin/orvel.rc
    ${PROJECT_BINARY_DIR}/tools/orvel_host/orvel-host.rc ${PROJECT_BINARY_DIR}/tools/doubles/common/double.rc
    ${PROJECT_BINARY_DIR}/tools/sha256/orvel-sha256.rc ${PROJECT_BINARY_DIR}/tools/wintest/orvel-wintest.rc)
endif()
list(APPEND ORVEL_VERSION_COMMAND -P ${PROJECT_SOURCE_DIR}/cmake/OrvelVersion.cmake)
execute_process(COMMAND ${ORVEL_VERSION_COMMAND} COMMAND_ERROR_IS_FATAL ANY)
add_custom_target(orvel_version COMMAND ${ORVEL_VERSION_COMMAND} BYPRODUCTS ${ORVEL_VERSION_FILES}
  COMMENT "Working out the build's version" VERBATIM)

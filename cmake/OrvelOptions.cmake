# Build options shared by both lanes.
option(ORVEL_BUILD_TESTS "Build the tests of this lane" ON)
set(ORVEL_SANITIZE "" CACHE STRING "Native lane only: 'address' (ASan with UBSan), 'thread' (TSan) or 'fuzzer'")

# The compiler cache, for a maintainer's builds (scripts/env.sh turns it on outside CI): ccache, told that
# the source folder is its base, hands the compiler paths relative to the build folder, so that a fresh
# clone or a new build folder at the same place in its checkout reuses what an earlier one compiled. CI
# builds without it: every object there is compiled from its sources.
option(ORVEL_COMPILER_CACHE "Compile through ccache, with the source folder as its base" OFF)
set(orvel_source_forms ${PROJECT_SOURCE_DIR})
if(ORVEL_COMPILER_CACHE)
  find_program(ORVEL_CCACHE ccache REQUIRED)
  # ccache leaves the path mappings below out of its hash: this file, which gives them, goes into it, so
  # that a changed mapping compiles afresh rather than reusing objects that name their sources the old way.
  set(orvel_launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}
    CCACHE_EXTRAFILES=${CMAKE_CURRENT_LIST_FILE} ${ORVEL_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${orvel_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${orvel_launcher})
  # The relative form in which the compiler then sees the sources ("../.." from build/<preset>).
  file(RELATIVE_PATH source_from_build ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
  string(REGEX REPLACE "/$" "" source_from_build "${source_from_build}")
  if(source_from_build)
    list(APPEND orvel_source_forms ${source_from_build})
  endif()
endif()

# Log lines carry the calling source as a relative path: files of plugin/ sit at the top of the module
# (".\domainfun.cpp"), every other file keeps its folder (".\reregist\cycle.cpp"). The later mapping of a
# form wins. Debug information names the sources the same way, and its build folder as ".", so that
# objects do not depend on where the checkout lies (the release's are byte-identical from any folder, and
# the compiler cache may serve one checkout's objects to another). The build folder's mapping comes last,
# so it wins where the build folder lies inside the source folder.
foreach(form IN LISTS orvel_source_forms)
  add_compile_options("-fmacro-prefix-map=${form}/=./" "-fmacro-prefix-map=${form}/plugin/=./"
    "-fdebug-prefix-map=${form}=.")
endforeach()
add_compile_options("-fdebug-prefix-map=${PROJECT_BINARY_DIR}=."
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

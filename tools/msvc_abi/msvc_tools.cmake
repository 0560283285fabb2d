# Finds the tools that build programs of the agent's ABI: clang++ in MSVC mode, lld-link and llvm-dlltool
# (Debian's clang, lld and llvm). Missing tools stop the configuration with an error that names them: the
# win32 lane does not go on without these programs. Runs in a project and on its own (cmake -P), with any
# ORVEL_MSVC_* given on the command line taken as the tool.
set(ORVEL_MSVC_TOOLS "CLANGXX=clang++" "LLD_LINK=lld-link" "DLLTOOL=llvm-dlltool")
set(ORVEL_MSVC_MISSING "")
foreach(entry IN LISTS ORVEL_MSVC_TOOLS)
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 key)
  list(GET entry 1 program)
  if(NOT DEFINED ORVEL_MSVC_${key})
    find_program(ORVEL_MSVC_${key} NAMES ${program})
  endif()
  if(NOT ORVEL_MSVC_${key} OR NOT EXISTS "${ORVEL_MSVC_${key}}")
    list(APPEND ORVEL_MSVC_MISSING ${program})
  endif()
endforeach()
if(ORVEL_MSVC_MISSING)
  list(JOIN ORVEL_MSVC_MISSING ", " missing)
  message(FATAL_ERROR "The win32 lane builds a host and agent-library doubles of the agent's ABI with clang "
                      "in MSVC mode; missing: ${missing} (Debian packages clang, lld and llvm: run "
                      "scripts/install-deps).")
endif()

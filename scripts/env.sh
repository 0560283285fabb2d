# Shared locations of the project's scripts; sourced, not run.
ORVEL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# The MinGW builds of third-party libraries live outside the source tree, shared by every checkout.
home=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
ORVEL_CACHE=${ORVEL_CACHE:-${XDG_CACHE_HOME:-$home/.cache}/orvel}
ORVEL_MINGW_PREFIX=$ORVEL_CACHE/mingw-i686
export ORVEL_ROOT ORVEL_CACHE ORVEL_MINGW_PREFIX

# Whether the builds compile through ccache (ORVEL_COMPILER_CACHE in cmake/OrvelOptions.cmake): on a
# maintainer's machine that has ccache, off in CI, whose objects are all compiled from their sources.
# ORVEL_COMPILER_CACHE=ON or OFF in the environment decides instead.
orvel_compiler_cache() {
  if [ -n "${ORVEL_COMPILER_CACHE:-}" ]; then
    echo "$ORVEL_COMPILER_CACHE"
  elif [ -z "${CI:-}" ] && command -v ccache >/dev/null; then
    echo ON
  else
    echo OFF
  fi
}

# Configures a build folder from the preset $1 (cmake --preset PRESET ARGUMENTS...), with the compiler
# cache as orvel_compiler_cache says, which every configure restates so that a folder follows it.
orvel_configure() {
  cmake --preset "$1" -DORVEL_COMPILER_CACHE="$(orvel_compiler_cache)" "${@:2}"
}

# Makes sure the build folder $1 belongs to this checkout. A checkout copied together with its build/
# folder carries CMake caches that name the original source folder, and CMake then stops with an error:
# such a folder is removed, so that the next configure makes a fresh one.
orvel_own_build_dir() {
  local dir=$1 cache=$1/CMakeCache.txt source
  [ -f "$cache" ] || return 0
  source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$cache")
  if [ -n "$source" ] && ! [ "$source" -ef "$ORVEL_ROOT" ]; then
    printf '%s was configured from %s, not %s: configuring it afresh\n' "$dir" "$source" "$ORVEL_ROOT" >&2
    rm -rf "$dir"
  fi
}

# The identity of what a test run reads: the tree of every file of the checkout as it is now (tracked and
# untracked, not ignored; git's own hash of it) and the installed Debian packages with their versions.
# Empty outside a git checkout.
orvel_inputs_id() {
  local folder index tree
  folder=$(mktemp -d)
  index=$folder/index
  if GIT_INDEX_FILE=$index git -C "$ORVEL_ROOT" add -A 2>/dev/null &&
    tree=$(GIT_INDEX_FILE=$index git -C "$ORVEL_ROOT" write-tree 2>/dev/null); then
    printf '%s %s\n' "$tree" "$(dpkg-query -W -f='${Package} ${Version}\n' 2>/dev/null | sha256sum | cut -c1-16)"
  fi
  rm -rf "$folder"
}

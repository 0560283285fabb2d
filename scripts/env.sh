# Shared locations of the project's scripts; sourced, not run.
ORVEL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# The MinGW builds of third-party libraries live outside the source tree, shared by every checkout.
home=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
ORVEL_CACHE=${ORVEL_CACHE:-${XDG_CACHE_HOME:-$home/.cache}/orvel}
ORVEL_MINGW_PREFIX=$ORVEL_CACHE/mingw-i686
export ORVEL_ROOT ORVEL_CACHE ORVEL_MINGW_PREFIX

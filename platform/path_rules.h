// Rules of Windows paths that the platform's implementations and its models share.
#pragma once

#include <string>

namespace orvel::platform {

// "C:\..." or "\\server\...": a path that names one file whatever the current drive and directory. A
// library is loaded only by such a path, since the ways of searching its dependencies are defined for them
// alone.
inline bool IsFullyQualifiedPath(const std::u16string& path) {
  if (path.size() >= 3 && path[1] == u':' && path[2] == u'\\')
    return true;
  return path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\';
}

}  // namespace orvel::platform

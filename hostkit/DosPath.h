// A file name of this machine as a Windows program under Wine sees it: drive Z: is the root of
// the tree, so "/home/u/f.gif" is "Z:\home\u\f.gif"; a relative path only changes separators.
#pragma once

#include <string>

namespace zelvo::hostkit {

inline std::string DosPath(std::string path) {
  if (path.starts_with('/')) path = "Z:" + path;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

}  // namespace zelvo::hostkit

/*
 * Maps a DOS path that the plug-in hands back under Wine to this machine's path: the drive letter
 * is resolved through the prefix's dosdevices link, and backslashes become slashes.
 */
#include "WinePaths.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace zelvo::host {

std::string UnixPath(const std::string& path, const std::string& prefix) {
  std::string rest = path;
  std::string root;
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    const char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(path[0])));
    std::error_code error;
    const auto target = std::filesystem::read_symlink(prefix + "/dosdevices/" + drive + ":", error);
    // A relative link points from inside dosdevices (drive_c is "../drive_c").
    root = error ? (drive == 'z' ? "" : prefix + "/drive_" + drive)
                 : (target.is_absolute() ? target : std::filesystem::path(prefix) / "dosdevices" / target)
                       .lexically_normal()
                       .string();
    // A drive linked to "/" adds no root, so "Z:\home" gives "/home", not "//home".
    if (root == "/") root.clear();
    rest = path.substr(2);
  }
  std::replace(rest.begin(), rest.end(), '\\', '/');
  // "C:x" becomes drive_c plus "/x".
  if (!root.empty() && !rest.starts_with('/')) rest = "/" + rest;
  return root + rest;
}

}  // namespace zelvo::host

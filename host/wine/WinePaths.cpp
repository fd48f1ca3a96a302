/*
 * Translates file names between the DLL's Windows form and this machine's unix form, each answer
 * either a path or a problem text and never both. UnixPath checks the drive form, finds the
 * drive's root through the prefix's dosdevices symlink, then resolves the components itself.
 * WindowsPath refuses a backslash and leaves the rest to DosPath.
 */
#include "WinePaths.h"

#include <cctype>
#include <filesystem>
#include <vector>

#include "DosPath.h"

namespace zelvo::host {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

Translation Refused(std::string problem) { return {{}, std::move(problem)}; }

}  // namespace

Translation UnixPath(const std::string& path, const std::string& prefix) {
  namespace fs = std::filesystem;
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]))
    return Refused("a network path names no file of this machine");
  if (path.size() < 2 || path[1] != ':' || !std::isalpha(static_cast<unsigned char>(path[0])))
    return Refused("it names no drive");
  if (path.size() == 2 || !IsSeparator(path[2]))
    return Refused("a drive-relative path depends on a current folder that the host does not share");

  // The link is looked up by the lowercase letter, so "Z:\x" and "z:\x" both read dosdevices/z:.
  const char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(path[0])));
  const fs::path link = fs::path(prefix) / "dosdevices" / (std::string(1, drive) + ":");
  std::error_code error;
  // A missing entry, or one that is not a symlink, sets the error and is refused.
  const fs::path target = fs::read_symlink(link, error);
  if (error || target.empty())
    return Refused(std::string("the Wine prefix defines no drive ") +
                   static_cast<char>(std::toupper(static_cast<unsigned char>(drive))) + ":");
  // A relative link points from inside dosdevices (drive_c is "../drive_c").
  std::string root =
      (target.is_absolute() ? target : link.parent_path() / target).lexically_normal().string();
  while (!root.empty() && root.back() == '/') root.pop_back();  // "/" and "x/" alike

  std::vector<std::string> names;
  // Starting after "X:\", with <= so the last component is read too: "Z:\a\..\b\" keeps only "b",
  // and the root "/" trimmed to "" gives "/b/".
  std::size_t at = 3;
  while (at <= path.size()) {
    std::size_t end = at;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::string name = path.substr(at, end - at);
    if (name == "..") {
      // A ".." at the drive's root is dropped, so no path climbs above it.
      if (!names.empty()) names.pop_back();
    } else if (!name.empty() && name != ".") {
      names.push_back(name);
    }
    at = end + 1;
  }
  std::string translated = root;
  for (const std::string& name : names) translated += "/" + name;
  // "Z:\" has no names and gives "/"; a trailing separator is kept, marking a folder.
  if (names.empty() || IsSeparator(path.back())) translated += "/";
  return {translated, {}};
}

Translation WindowsPath(const std::string& path) {
  if (path.find('\\') != std::string::npos)
    return Refused("a backslash cannot be part of a Windows path: the DLL would take it for a separator");
  return {hostkit::DosPath(path), {}};
}

}  // namespace zelvo::host

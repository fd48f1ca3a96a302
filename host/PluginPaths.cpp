#include "PluginPaths.h"

#include <filesystem>

#include "Encoding.h"
#include "Failure.h"
#include "Folders.h"
#include "Messages.h"
#include "WinePaths.h"

namespace zelvo::host {
namespace {

// Real paths: the plug-in's folder, the download folder (empty without one), and the Wine
// prefix, never written even inside the plug-in's folder.
struct Folders {
  std::string plugin, download, winePrefix;
  bool windowsPaths = false;
  // The prefix as it is named (a link of that name stands in the plug-in's folder, say): its lock
  // and marks stand beside that name.
  std::filesystem::path winePrefixName;
};
Folders g_folders;

// Whether a real path lies inside the folder (a real path too).
bool Inside(const std::filesystem::path& real, const std::string& folder) {
  if (folder.empty()) return false;
  const std::filesystem::path relative = real.lexically_relative(folder);
  return !relative.empty() && relative != "." && *relative.begin() != "..";
}

// The Wine prefix may lie in the plug-in's folder: its registry and system files, the prefix
// itself, and the lock and marks that zelvo-host keeps beside it are not the plug-in's to write.
bool OfThePrefix(const std::filesystem::path& real) {
  for (const std::filesystem::path& prefix :
       {std::filesystem::path(g_folders.winePrefix), g_folders.winePrefixName}) {
    if (prefix.empty()) continue;
    if (real == prefix || Inside(real, prefix.string())) return true;
    if (real.parent_path() == prefix.parent_path() &&
        real.filename().string().starts_with(prefix.filename().string() + "."))
      return true;
  }
  return false;
}

// The plug-in's path (UTF-8) as this machine's, or nothing after one line.
std::optional<std::string> Translated(const std::string& path) {
  if (!g_folders.windowsPaths || path.empty()) return path;
  const Translation translated = UnixPath(path, g_folders.winePrefix);
  if (translated.problem.empty()) return translated.path;
  Say("refused the plug-in's path " + path + ": " + translated.problem);
  return std::nullopt;
}

std::string RealFolder(const std::string& folder) {
  return folder.empty() ? folder : std::filesystem::weakly_canonical(folder).string();
}

}  // namespace

void ConfigurePluginPaths(const std::string& pluginFolder, const std::string& downloadFolder,
                          bool windowsPaths) {
  const std::string prefix = WinePrefix();
  const std::filesystem::path named =
      prefix.empty() ? std::filesystem::path() : std::filesystem::absolute(prefix).lexically_normal();
  g_folders = {RealFolder(pluginFolder), RealFolder(downloadFolder), RealFolder(named.string()), windowsPaths,
               named.empty() ? named : RealFolder(named.parent_path().string()) / named.filename()};
}

std::optional<std::string> PluginPath(std::string_view ansi, hostkit::PathUse use) {
  const std::optional<std::string> path = Translated(Utf8FromAnsi(ansi));
  if (!path) return std::nullopt;
  const bool write = use == hostkit::PathUse::kWrite;
  // ".." is taken by the name, as Windows takes it, before the links in the folders are followed;
  // the path used is the one checked. So "missing/../file" names the file whether or not
  // "missing" is there, and the answer tells nothing about it. A write replaces what stands at the
  // name, a link too, and never writes through it: only the folders above the name are followed.
  std::error_code error;
  const std::filesystem::path normal = std::filesystem::absolute(*path, error).lexically_normal();
  const std::filesystem::path real =
      error   ? normal
      : write ? std::filesystem::weakly_canonical(normal.parent_path(), error) / normal.filename()
              : std::filesystem::weakly_canonical(normal, error);
  // A write names a file: a path that ends in a separator names a folder.
  if (!error && (!write || !normal.filename().empty()) &&
      ((Inside(real, g_folders.plugin) && !(write && OfThePrefix(real))) ||
       (!write && Inside(real, g_folders.download))))
    return real.string();
  Say(std::string(write ? "refused to write " : "refused to read ") +
      (path->empty() ? "an empty path" : *path) + ": the plug-in's files stay in its folder " +
      g_folders.plugin);
  return std::nullopt;
}

std::optional<std::string> ProposedPath(std::string_view ansi) { return Translated(Utf8FromAnsi(ansi)); }

std::string PathForPlugin(const std::string& path, const std::string& what) {
  if (!g_folders.windowsPaths) return AnsiFromUtf8(path);
  const Translation dos = WindowsPath(path);
  if (!dos.problem.empty())
    throw Failure(kSetupFailure, what + " " + path + " cannot be given to the DLL: " + dos.problem);
  return AnsiFromUtf8(dos.path);
}

std::optional<std::string> FolderProblem(bool windowsPaths, const std::string& folder) {
  if (!windowsPaths) return std::nullopt;
  const Translation dos = WindowsPath(folder);
  if (dos.problem.empty()) return std::nullopt;
  return dos.problem;
}

}  // namespace zelvo::host

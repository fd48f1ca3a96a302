// zelvo-host's own folders, after the XDG base directories: $XDG_CACHE_HOME/zelvo-host (else
// ~/.cache/zelvo-host) for the plug-in's folder and the Wine prefix, $XDG_CONFIG_HOME/zelvo-host
// (else ~/.config/zelvo-host) for the options. As the XDG rules say, a relative value is ignored.
// The home folder is $HOME, else the password database's entry; where neither is a folder there,
// there is no default folder, and the run says so rather than write in the working folder.
#pragma once

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Failure.h"

namespace zelvo::host {

// The home folder, or empty when there is none to use.
inline std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  std::string folder = home && home[0] == '/' ? home : "";
  if (folder.empty())
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/')
      folder = entry->pw_dir;
  std::error_code error;
  return !folder.empty() && std::filesystem::is_directory(folder, error) ? folder : std::string();
}

// The folder, or empty when neither the variable nor a home folder names one.
inline std::string XdgFolder(const char* variable, const char* belowHome) {
  if (const char* set = std::getenv(variable); set && set[0] == '/') return std::string(set) + "/zelvo-host";
  const std::string home = HomeFolder();
  return home.empty() ? home : home + belowHome + "/zelvo-host";
}

inline std::string CacheFolder() { return XdgFolder("XDG_CACHE_HOME", "/.cache"); }
inline std::string ConfigFolder() { return XdgFolder("XDG_CONFIG_HOME", "/.config"); }

// The folder, or a Failure that says there is none, and what names one instead.
inline std::string NeededFolder(const std::string& folder, const std::string& what,
                                const std::string& instead) {
  if (!folder.empty()) return folder;
  throw Failure(kSetupFailure, "no folder for " + what +
                                   ": HOME is not a folder here, nor is the home folder of the password "
                                   "database (set HOME, or give " +
                                   instead + ")");
}

// The Wine prefix that runs the DLL: $ZELVO_WINEPREFIX, else wine32 in the cache folder; empty
// when there is neither.
inline std::string WinePrefix() {
  if (const char* prefix = std::getenv("ZELVO_WINEPREFIX"); prefix && *prefix) return prefix;
  const std::string cache = CacheFolder();
  return cache.empty() ? cache : cache + "/wine32";
}

}  // namespace zelvo::host

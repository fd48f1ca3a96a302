// zelvo-host's own folders, after the XDG base directories: $XDG_CACHE_HOME/zelvo-host (else
// ~/.cache/zelvo-host) for the plug-in's folder and the Wine prefix, $XDG_CONFIG_HOME/zelvo-host
// (else ~/.config/zelvo-host) for the options.
#pragma once

#include <cstdlib>
#include <string>

namespace zelvo::host {

inline std::string XdgFolder(const char* variable, const char* belowHome) {
  const char* set = std::getenv(variable);
  const char* home = std::getenv("HOME");
  return (set && *set ? std::string(set) : std::string(home ? home : ".") + belowHome) + "/zelvo-host";
}

inline std::string CacheFolder() { return XdgFolder("XDG_CACHE_HOME", "/.cache"); }
inline std::string ConfigFolder() { return XdgFolder("XDG_CONFIG_HOME", "/.config"); }

// The Wine prefix that runs the DLL: $ZELVO_WINEPREFIX, else wine32 in the cache folder.
inline std::string WinePrefix() {
  if (const char* prefix = std::getenv("ZELVO_WINEPREFIX"); prefix && *prefix) return prefix;
  return CacheFolder() + "/wine32";
}

}  // namespace zelvo::host

// For hosts of the plug-in: the one loader of a plug-in file, as the download manager loads it
// (LoadLibraryA and GetProcAddress on Windows, dlopen and dlsym elsewhere), for zelvo-host, its
// helper, the tests, the benchmark and the fuzz replay.
#pragma once

#include <string>

#include "ExportTable.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace zelvo::hostkit {

struct PluginFile {
  void* library = nullptr;  // null when the file could not be loaded or lacks an export
  ExportTable exports;
  std::string error;  // why not, in one line
};

// Loads the file (a path as the platform writes it) and finds the eight exports.
inline PluginFile LoadPluginFile(const std::string& path) {
  PluginFile file;
#if defined(_WIN32)
  const HMODULE library = LoadLibraryA(path.c_str());
  if (!library) {
    file.error = "Windows error " + std::to_string(GetLastError());
    return file;
  }
  const auto find = [library](const char* name) { return GetProcAddress(library, name); };
#else
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = dlerror();
    file.error = why ? why : "dlopen failed";
    return file;
  }
  const auto find = [library](const char* name) { return dlsym(library, name); };
#endif
  if (const char* missing = FindExports(find, file.exports)) {
    file.error = std::string("the library has no export ") + missing;
    file.exports = {};
    return file;
  }
  file.library = reinterpret_cast<void*>(library);
  return file;
}

// Unloads the file, so that the next load starts from the library's initial state.
inline void UnloadPluginFile(PluginFile& file) {
  if (!file.library) return;
#if defined(_WIN32)
  FreeLibrary(reinterpret_cast<HMODULE>(file.library));
#else
  dlclose(file.library);
#endif
  file = {};
}

}  // namespace zelvo::hostkit

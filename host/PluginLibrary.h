// The plug-in and its eight exports: a native library loaded with dlopen, or the shipped 32-bit
// DLL, run under 32-bit Wine by a helper program (DllBridge.h).
#pragma once

#include <functional>
#include <string>

#include "ZelvoDiskTrumoAbi.h"

namespace zelvo::host {

struct Plugin {
  std::function<void(THostGetPage, THostPostPage, THostLog, THostGetProc, THostSaveFile, THostSetResult,
                     uint32_t, const char*)>
      init;
  std::function<void()> destroy;
  std::function<void()> info;
  std::function<void()> about;
  std::function<void()> options;
  std::function<void(const char*)> directLink;
  std::function<void(uint32_t, const char*, const char*)> onError;
  std::function<void(uint32_t, uint32_t, const char*)> onSuccess;
  std::string file;  // what was loaded, for the user
};

// Loads the plug-in and finds every export; throws a Failure that says why it cannot.
Plugin LoadPlugin(const std::string& path);

}  // namespace zelvo::host

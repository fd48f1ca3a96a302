// The plug-in and its eight exports: a native library loaded with dlopen, or the shipped 32-bit
// DLL, run under 32-bit Wine by a helper program (DllBridge.h).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <type_traits>

#include "ZelvoDiskTrumoAbi.h"

namespace zelvo::host {

// One function for each export, named as the export.
struct Plugin {
#define ZT_PLUGIN_SLOT_(name, bytes, parameters) std::function<std::remove_pointer_t<decltype(&::name)>> name;
  ZT_EXPORTS(ZT_PLUGIN_SLOT_)
#undef ZT_PLUGIN_SLOT_
  std::string file;           // what was loaded, for the user
  bool windowsPaths = false;  // the DLL under Wine: its paths are Windows paths
};

// Loads the plug-in and finds every export; throws a Failure that says why it cannot.
Plugin LoadPlugin(const std::string& path);

}  // namespace zelvo::host

// The shipped 32-bit DLL, run for zelvo-host by zelvo-dll-helper.exe under 32-bit Wine. Every
// export call crosses a pipe to the helper, and every callback, service and reply crosses back,
// so the host's entries serve the DLL as they serve the native library. Paths are translated
// both ways (WinePaths.h). The helper is found beside the DLL, or at $ZELVO_DLL_HELPER; the Wine
// prefix is $ZELVO_WINEPREFIX, or wine32 in zelvo-host's cache folder. A plug-in or helper that
// dies ends zelvo-host with one line and exit code kPluginDied.
#pragma once

#include <string>

#include "PluginLibrary.h"

namespace zelvo::host {

inline constexpr int kPluginDied = 70;

bool StartDll(const std::string& dllPath, Plugin& plugin, std::string& error);

}  // namespace zelvo::host

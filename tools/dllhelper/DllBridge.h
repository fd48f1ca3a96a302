// The shipped 32-bit DLL, run for zelvo-host by zelvo-dll-helper.exe under 32-bit Wine. Every
// export call crosses a pipe to the helper, and every callback, service and reply crosses back,
// so the host's entries serve the DLL as they serve the native library. Paths are translated
// both ways (WinePaths.h). The helper is found beside the DLL, or at $ZELVO_DLL_HELPER; the Wine
// prefix is $ZELVO_WINEPREFIX, or wine32 in zelvo-host's cache folder. A plug-in or helper that
// dies makes the call that was running throw a Failure with kSetupFailure.
#pragma once

#include <string>

#include "PluginLibrary.h"

namespace zelvo::host {

// Starts the helper with the DLL; throws a Failure that says why it cannot.
Plugin StartDll(const std::string& dllPath);

}  // namespace zelvo::host

// The shipped 32-bit DLL, run for zelvo-host by zelvo-dll-helper.exe under 32-bit Wine. Every
// export call crosses a pipe to the helper, and every callback, service and reply crosses back,
// so the host's entries serve the DLL as they serve the native library. The bridge carries bytes
// only: the DLL's paths are Windows paths, which the host's one rule for the plug-in's paths
// translates (PluginPaths.h). The helper is found at $ZELVO_DLL_HELPER, else beside the DLL, else
// where the host's own DLL is (InstalledFiles.h); its process is HelperProcess.h's, the Wine
// prefix Prefix.h's. A plug-in or helper that dies makes the call that was running throw a
// Failure with kSetupFailure.
#pragma once

#include <string>

#include "PluginLibrary.h"

namespace zelvo::host {

// Starts the helper with the DLL; throws a Failure that says why it cannot.
Plugin StartDll(const std::string& dllPath);

}  // namespace zelvo::host

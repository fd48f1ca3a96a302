// The Wine prefix that runs the DLL: $ZELVO_WINEPREFIX, or wine32 in zelvo-host's cache folder.
// Its first start makes it, under a lock that runs starting together share, and marks it ready
// once the helper has spoken there; a folder of the user's is never taken for one.
#pragma once

#include <functional>
#include <string>

#include "Failure.h"
#include "PipeFrames.h"

namespace zelvo::host {

// Starts the helper with the DLL (a Windows path) in the prefix, making the prefix first where
// needed; the helper's first frame. `silence` bounds the wait, which is longer on a first start.
// Throws the Failure that `refuse` makes of why it cannot.
hostkit::Frame StartInPrefix(const std::string& helper, const std::string& dosDll, double silence,
                             const std::function<Failure(const std::string&)>& refuse);

}  // namespace zelvo::host

#include "Trace.h"

namespace zelvo::host {

void StartTrace(const std::string&) {}
Plugin Traced(Plugin plugin) { return plugin; }
HostCallbacks Traced(HostCallbacks callbacks) { return callbacks; }

}  // namespace zelvo::host

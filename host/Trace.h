// The trace of a run (--trace): every export that the host calls, and every callback and service
// that the plug-in calls, with its arguments, its reply and its time, one line each and in order.
// It is made from the lists of the ABI header, so a new service is traced without a line here;
// the native library and the DLL go through the same entries, so their traces read the same.
#pragma once

#include <string>

#include "PluginLibrary.h"
#include "ZelvoDiskTrumoAbi.h"

namespace zelvo::host {

// The host's six callbacks, as PlgInit takes them.
struct HostCallbacks {
#define ZT_HOST_CALLBACK_(name, result, parameters) T##name name = nullptr;
  ZT_CALLBACKS(ZT_HOST_CALLBACK_)
#undef ZT_HOST_CALLBACK_
};

// Starts the trace, into the file or, for the empty name, on standard error. Throws a Failure
// when the file cannot be written.
void StartTrace(const std::string& file);

// Whether a line of the trace could not be written (it was said, and the trace stopped there).
bool TraceFailed();

// Once the trace has started, the same plug-in, and the same callbacks, with every call traced;
// before, they come back unchanged.
Plugin Traced(Plugin plugin);
HostCallbacks Traced(HostCallbacks callbacks);

}  // namespace zelvo::host

// The DLL's helper as a process: zelvo-dll-helper.exe started under 32-bit Wine with a pipe each
// way, its frames read while a watchdog minds its silence, and ended when it breaks the pipe's
// rules, hangs, or the run ends. One helper a run; its state stays in HelperProcess.cpp.
#pragma once

#include <optional>
#include <string>

#include "PipeFrames.h"

namespace zelvo::host {

// 32-bit Wine's loader, as the build found it.
inline constexpr const char* kWine32Loader = ZT_WINE32;

// How long the helper may say nothing while no request of the plug-in's is being served:
// $ZELVO_DLL_SILENCE seconds, else 300. Throws a Failure for a value that is no such limit.
double SilenceLimit();

// Starts the helper with the DLL (a Windows path) under Wine in the prefix; throws a Failure when
// it cannot.
void LaunchHelper(const std::string& helper, const std::string& dosDll, const std::string& prefix);

// The helper's next frame, waiting at most `limit` seconds for each of its bytes; nothing when it
// ended, went silent or broke a rule (then it is ended).
std::optional<hostkit::Frame> ReceiveFromHelper(double limit);

// False when the helper is gone, or when the frame is over the pipe's limits (said by NotSent).
bool TrySendToHelper(const hostkit::Frame& frame) noexcept;
// Sends the frame or throws, as NotSent.
void SendToHelper(const hostkit::Frame& frame);

// Ends the helper for a rule of the pipe that it broke.
void HelperBroke(const std::string& rule);

// Throws the Failure that says how the helper ended, or why the last frame was not sent. The
// Failure unwinds to main like any other, so that the destructors run (a download's temporary
// file goes): only the host's own frames lie between, since the plug-in is in the helper.
[[noreturn]] void HelperDied();
[[noreturn]] void NotSent();

// Why the helper ended, for a line: its exit status or signal, its silence, or the rule it broke.
std::string HowHelperEnded();
// Whether zelvo-host ended it, for a broken rule or its silence.
bool HelperWasStopped();

// Lets go of a helper that ended before it was ready, so that another can take its place.
void ForgetHelper();

}  // namespace zelvo::host

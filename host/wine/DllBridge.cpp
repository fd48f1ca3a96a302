#include "DllBridge.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include "Failure.h"
#include "HelperProcess.h"
#include "InstalledFiles.h"
#include "Pictures.h"
#include "PipeCalls.h"
#include "PipeFrames.h"
#include "Prefix.h"
#include "WinePaths.h"

namespace zelvo::host {
namespace {

using hostkit::Field;
using hostkit::FieldOf;
using hostkit::Frame;

// All that the bridge keeps between calls.
struct Bridge {
  // The host's six callbacks, as PlgInit was given them, by their entries.
  THostProc callbacks[hostkit::kFirstService] = {};
  // The services as the host's HostGetProc handed them out when the plug-in looked them up: a
  // plug-in calls the entry it was given, and asks no more.
  THostProc services[hostkit::kEntryCount] = {};
  // The host's pixel blocks, one for each array slot of the plug-in's (PipeCalls.h).
  std::map<std::string, TDArray> blocks;
  // A reply that could not be forwarded; the call being served ends when its entry returns.
  bool replyLost = false;
  // The longest silence allowed while no request of the plug-in's is being served.
  double silence = 0;
};
Bridge g_bridge;

// A reply callback throws nothing: a reply that cannot be forwarded is noted, and the call that
// was being served ends in NotSent() once the host's entry has returned.
void ZT_CALL ForwardReply(const char* text) {
  try {
    if (!g_bridge.replyLost) g_bridge.replyLost = !TrySendToHelper({"reply", FieldOf(text)});
  } catch (...) {
    g_bridge.replyLost = true;
  }
}

// Each parameter type of the lists, taken from the call's frame (PipeCalls.h); what comes back
// in the "ret" frame goes there after the call.
template <class Parameter>
struct Argument {
  explicit Argument(const Frame& call, std::size_t& at)
      : value(hostkit::ValueOf<Parameter>(hostkit::Next(call, at))) {}
  Parameter get() const { return value; }
  void Back(Frame&) const {}
  Parameter value;
};
template <>
struct Argument<const char*> {
  explicit Argument(const Frame& call, std::size_t& at) : field(hostkit::Next(call, at)) {}
  const char* get() const { return hostkit::ValueOf<const char*>(field); }
  void Back(Frame&) const {}
  Field field;
};
template <>
struct Argument<TReplyCallback> {
  explicit Argument(const Frame&, std::size_t&) {}
  TReplyCallback get() const { return &ForwardReply; }
  void Back(Frame&) const {}
};
// The host's block for the slot takes the helper's bytes before the call and gives its own back.
template <>
struct Argument<TDArray*> {
  explicit Argument(const Frame& call, std::size_t& at) {
    const Field& name = hostkit::Next(call, at);
    const Field& bytes = hostkit::Next(call, at);
    if (!name) return;
    slot = &g_bridge.blocks[*name];
    if (*slot && bytes) std::memcpy(*slot, bytes->data(), std::min(BlockSize(*slot), bytes->size()));
  }
  TDArray* get() const { return slot; }
  void Back(Frame& done) const {
    done.push_back(slot && *slot ? Field(std::string(static_cast<const char*>(*slot), BlockSize(*slot)))
                                 : Field());
  }
  TDArray* slot = nullptr;
};

// Serves one call of the plug-in with the host's entry (null when the host lacks it); the "ret"
// frame that goes back.
template <class Function>
struct Server;
template <class Result, class... Parameters>
struct Server<Result(ZT_CALL*)(Parameters...)> {
  static Frame Serve(THostProc entry, const Frame& call) {
    [[maybe_unused]] std::size_t at = 2;
    // A braced list is evaluated from left to right, as the fields come.
    const std::tuple<Argument<Parameters>...> arguments{Argument<Parameters>(call, at)...};
    const auto function = reinterpret_cast<Result(ZT_CALL*)(Parameters...)>(entry);
    Frame done = {"ret"};
    const auto invoke = [&] {
      return std::apply([&](const auto&... argument) { return function(argument.get()...); }, arguments);
    };
    if constexpr (std::is_void_v<Result>) {
      if (function) invoke();
    } else {
      done.push_back(hostkit::FieldFor(function ? invoke() : Result()));
    }
    std::apply([&done](const auto&... argument) { (argument.Back(done), ...); }, arguments);
    return done;
  }
};

// The plug-in's lookup of a service, served by the host's HostGetProc; the entry found is kept
// for the service's later calls.
THostProc ZT_CALL LookUpService(const char* name) {
  using namespace hostkit;
  const auto getProc = reinterpret_cast<THostGetProc>(g_bridge.callbacks[kEntryHostGetProc]);
  const THostProc entry = getProc ? getProc(name) : nullptr;
  const Entry service = EntryNamed(name ? name : "");
  if (service >= kFirstService && service < kEntryCount) g_bridge.services[service] = entry;
  return entry;
}

// One callback or service that the plug-in called in the helper, served by the host's own entry
// (a service by the one its lookup found, none when it was never looked up). Its texts go to the
// host as they came: the host's entries hold every path to the host's rule.
Frame Serve(const Frame& call) {
  using namespace hostkit;
  const Entry entry = EntryNamed(call.size() > 1 && call[1] ? *call[1] : "");
  const auto callback = [&](Entry which) {
    if (!g_bridge.callbacks[which]) return THostProc();
    return which == kEntryHostGetProc ? reinterpret_cast<THostProc>(&LookUpService)
                                      : g_bridge.callbacks[which];
  };
  switch (entry) {
#define ZT_SERVE_CALLBACK_(name, result, parameters) \
  case kEntry##name:                                 \
    return Server<T##name>::Serve(callback(kEntry##name), call);
#define ZT_SERVE_SERVICE_(name, result, parameters) \
  case kEntry##name:                                \
    return Server<T##name>::Serve(g_bridge.services[kEntry##name], call);
#define ZT_NO_SERVICE_(name) case kEntry##name:
    ZT_CALLBACKS(ZT_SERVE_CALLBACK_)
    ZT_SERVICES(ZT_SERVE_SERVICE_, ZT_NO_SERVICE_)
#undef ZT_SERVE_CALLBACK_
#undef ZT_SERVE_SERVICE_
#undef ZT_NO_SERVICE_
    case kEntryCount:
      break;
  }
  return {"ret"};
}

// Carries one export call and serves the plug-in's calls until the helper says it has returned.
void CallExport(const Frame& call) {
  SendToHelper(call);
  for (;;) {
    const std::optional<Frame> frame = ReceiveFromHelper(g_bridge.silence);
    if (!frame) HelperDied();
    if (*frame->front() == "done") return;
    if (*frame->front() != "cb") {
      HelperBroke("a frame of the kind \"" + *frame->front() + "\" during a call");
      HelperDied();
    }
    const Frame done = Serve(*frame);
    if (g_bridge.replyLost) NotSent();
    SendToHelper(done);
  }
}

// An export called in the helper: its arguments as the fields of a "call" frame (PipeCalls.h).
template <class Function>
struct Forwarder;
template <class... Parameters>
struct Forwarder<void(ZT_CALL*)(Parameters...)> {
  static std::function<void(Parameters...)> Make(const char* name) {
    return [name](Parameters... arguments) { CallExport({"call", name, hostkit::FieldFor(arguments)...}); };
  }
};

std::string HelperPath(const std::string& dll) {
  if (const char* helper = std::getenv("ZELVO_DLL_HELPER"); helper && *helper) return helper;
  // A DLL kept elsewhere runs through the helper installed with this host (or built with it).
  const std::filesystem::path beside = std::filesystem::absolute(dll).parent_path() / "zelvo-dll-helper.exe";
  std::error_code error;
  return std::filesystem::exists(beside, error) ? beside.string() : DllHelperFile();
}

}  // namespace

Plugin StartDll(const std::string& dllPath) {
  const auto refuse = [&dllPath](const std::string& why) {
    return Failure(kSetupFailure, "cannot load the plug-in " + dllPath + ": " + why);
  };
  const std::string helper = HelperPath(dllPath);
  if (access(kWine32Loader, X_OK) != 0)
    throw refuse(std::string("32-bit Wine is not installed (") + kWine32Loader +
                 "), so the 32-bit DLL cannot run here");
  if (access(helper.c_str(), R_OK) != 0)
    throw refuse("its helper " + helper + " is missing (build the win32 preset, or set ZELVO_DLL_HELPER)");
  g_bridge.silence = SilenceLimit();
  const Translation dll = WindowsPath(std::filesystem::absolute(dllPath).string());
  if (!dll.problem.empty()) throw refuse("its path cannot be given to Wine: " + dll.problem);
  const Frame first = StartInPrefix(helper, dll.path, g_bridge.silence, refuse);
  if (*first.front() == "refuse")
    throw refuse(first.size() > 1 && first[1] ? *first[1] : "its helper refused to start");
  if (*first.front() != "ready") throw refuse("its helper does not speak zelvo-host's language");

  Plugin plugin;
  plugin.file = dllPath;
  plugin.windowsPaths = true;

#define ZT_FORWARD_(name, bytes, parameters) plugin.name = Forwarder<decltype(&::name)>::Make(#name);
  ZT_EXPORTS(ZT_FORWARD_)
#undef ZT_FORWARD_
  // The host's callbacks stay here; the helper gets a flag for each.
  plugin.PlgInit = [forward = std::move(plugin.PlgInit)](
                       THostGetPage getPage, THostPostPage postPage, THostLog log, THostGetProc getProc,
                       THostSaveFile saveFile, THostSetResult setResult, uint32_t mode, const char* folder) {
    const THostProc callbacks[] = {
        reinterpret_cast<THostProc>(getPage),  reinterpret_cast<THostProc>(postPage),
        reinterpret_cast<THostProc>(log),      reinterpret_cast<THostProc>(getProc),
        reinterpret_cast<THostProc>(saveFile), reinterpret_cast<THostProc>(setResult)};
    std::copy(std::begin(callbacks), std::end(callbacks), std::begin(g_bridge.callbacks));
    forward(getPage, postPage, log, getProc, saveFile, setResult, mode, folder);
  };
  return plugin;
}

}  // namespace zelvo::host

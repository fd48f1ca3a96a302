/*
 * Stands in for the host during plug-in tests; one FakeHost at a time registers itself in
 * g_current, where the plain entry points find it. Init hands the plug-in its callbacks, and
 * HostGetProc gives out services from Lookup's table. Most calls go through Serve, which appends
 * the call to `calls` and answers through its reply callback from the per-name queue in `replies`,
 * else from a fallback. GetOption, SetOption, SetArrLen and ShowMsg also read or keep state:
 * options, array blocks and a preset result. Names in `missing` are withheld from both Init and
 * Lookup.
 */
#include "FakeHost.h"

#include <array>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "AnsiText.h"
#include "PluginUnderTest.h"

namespace zelvo::test {
namespace {

// Set by the constructor and cleared by the destructor; the plain entry points reach the test's
// host only through it.
FakeHost* g_current = nullptr;

// A null text shows as "<null>", so a transcript tells it apart from an empty one.
std::string Text(const char* text) { return text ? std::string(text) : std::string("<null>"); }

// Records the call and answers it: a scripted reply if one is left, else the fallback.
void Serve(const char* name, std::vector<std::string> args, TReplyCallback reply,
           std::optional<std::string> fallback = std::nullopt) {
  FakeHost& host = FakeHost::Current();
  HostCall call{name, std::move(args)};
  // The call is recorded before onCall runs and before any reply, so a hook or reply that calls
  // the host again finds this call already in place.
  host.Record(call, reply);
  if (host.onCall) host.onCall(call);
  // Services without a reply callback, such as HostLog and HostSaveFile, are only recorded.
  if (!reply) return;
  auto scripted = host.replies.find(name);
  if (scripted != host.replies.end() && !scripted->second.empty()) {
    // One scripted reply is a list of texts, each passed to the callback in turn and a null entry
    // as nullptr, so a call can get several answers or, with an empty list, none. It is copied out
    // before popping so the texts outlive the pop while the callbacks run.
    const Reply texts = scripted->second.front();
    scripted->second.pop_front();
    for (const auto& text : texts) reply(text ? text->c_str() : nullptr);
  } else if (fallback) {
    reply(fallback->c_str());
  }
}

void ZT_CALL HostGetPage(const char* request, TReplyCallback reply) {
  Serve("HostGetPage", {Text(request), "reply"}, reply);
}
void ZT_CALL HostPostPage(const char* address, const char* body, TReplyCallback reply) {
  Serve("HostPostPage", {Text(address), Text(body), "reply"}, reply);
}
void ZT_CALL HostLog(const char* line) { Serve("HostLog", {Text(line)}, nullptr); }
void ZT_CALL HostSaveFile(const char* path, const char* content) {
  Serve("HostSaveFile", {Text(path), Text(content)}, nullptr);
}
void ZT_CALL HostSetResult(const char* answer) { Serve("HostSetResult", {Text(answer)}, nullptr); }
THostProc ZT_CALL HostGetProc(const char* name) {
  FakeHost& host = FakeHost::Current();
  // Recorded directly instead of through Serve, so no onCall hook runs and no scripted reply
  // applies.
  host.Record({"HostGetProc", {Text(name)}}, nullptr);
  return host.Lookup(Text(name));
}

std::string ArrayArg(const TDArray* array) {
  FakeHost& host = FakeHost::Current();
  // Keeps the slot's address and what it held at the call, nullptr for a null slot, so tests can
  // inspect them later.
  host.arraySlots.push_back(array);
  host.arrayContents.push_back(array ? *array : nullptr);
  return array ? "array" : "<null>";
}

// Each parameter type of the service list, as a transcript shows it.
std::string Shown(const char* text) { return Text(text); }
std::string Shown(int32_t value) { return std::to_string(value); }
std::string Shown(uint32_t value) { return std::to_string(value); }
std::string Shown(TReplyCallback) { return "reply"; }
std::string Shown(TDArray* array) { return ArrayArg(array); }
// Picks the reply callback out of a call's arguments; every other parameter type yields nullptr.
template <class Parameter>
TReplyCallback ReplyIn(Parameter) {
  return nullptr;
}
TReplyCallback ReplyIn(TReplyCallback reply) { return reply; }

// Every service of the list: the call is recorded with its arguments and answered from the
// script; a service that returns a value returns 0.
template <TServiceIndex Index, class Function>
struct Recorded;
template <TServiceIndex Index, class Result, class... Parameters>
struct Recorded<Index, Result(ZT_CALL*)(Parameters...)> {
  static Result ZT_CALL Call(Parameters... arguments) {
    TReplyCallback reply = nullptr;
    ((reply = reply ? reply : ReplyIn(arguments)), ...);
    Serve(ZT_SERVICE_NAMES[Index], {Shown(arguments)...}, reply);
    // A service with a result returns a value-initialised one, that is 0 or a null pointer.
    if constexpr (!std::is_void_v<Result>) return Result();
  }
};

// The services that do more than record and reply.
int32_t ZT_CALL ShowMsg(const char* message, uint32_t kind) {
  Serve("ShowMsg", {Text(message), std::to_string(kind)}, nullptr);
  return FakeHost::Current().showMsgResult;
}
void ZT_CALL GetOption(const char* section, const char* name, const char* defaultValue,
                       TReplyCallback reply) {
  const auto& options = FakeHost::Current().options;
  // Options are keyed "section/name". A queued reply wins over the stored value, which wins over
  // the default: with options["ZelvoDiskTrumo/NoDiscard_a"] = "1" and nothing queued, the callback
  // gets "1".
  const auto stored = options.find(Text(section) + "/" + Text(name));
  Serve("GetOption", {Text(section), Text(name), Text(defaultValue), "reply"}, reply,
        stored != options.end() ? stored->second : Text(defaultValue));
}
void ZT_CALL SetOption(const char* section, const char* name, const char* value) {
  Serve("SetOption", {Text(section), Text(name), Text(value)}, nullptr);
  // Stored after recording, so a later GetOption of the same key answers with this value.
  FakeHost::Current().options[Text(section) + "/" + Text(name)] = Text(value);
}
void ZT_CALL SetArrLen(TDArray* array, int32_t first, int32_t second) {
  Serve("SetArrLen", {ArrayArg(array), std::to_string(first), std::to_string(second)}, nullptr);
  if (!array) return;
  auto& blocks = FakeHost::Current().arrayBlocks;
  *array = first == 0 && second == 0 ? nullptr : &blocks.emplace_back(first);
}

// The services the plug-in only looks up: any call of one shows up in the transcript.
template <TServiceIndex Index>
void ZT_CALL NeverCalled() {
  FakeHost::Current().Record({ZT_SERVICE_NAMES[Index], {}}, nullptr);
}

template <class F>
THostProc Proc(F f) {
  // Each entry point is cast to the single THostProc type so that all of them fit in one table.
  return reinterpret_cast<THostProc>(f);
}

}  // namespace

void PrintTo(const HostCall& call, std::ostream* os) {
  *os << call.name << "(";
  for (std::size_t i = 0; i < call.args.size(); ++i) {
    std::string arg = Readable(call.args[i]);
    // Arguments are shown in UTF-8 and cut after 300 bytes with "...", to keep failure messages
    // short.
    if (arg.size() > 300) arg = arg.substr(0, 300) + "...";
    *os << (i ? ", " : "") << "\"" << arg << "\"";
  }
  *os << ")";
}

FakeHost::FakeHost() {
  // A second host would otherwise take g_current over from the first.
  if (g_current) throw std::logic_error("one fake host at a time");
  g_current = this;
}

FakeHost::~FakeHost() {
  // The plug-in is torn down while g_current still points here, so any host call it makes while
  // shutting down finds this host.
  plugin::Destroy();
  g_current = nullptr;
}

FakeHost& FakeHost::Current() {
  if (!g_current) throw std::logic_error("no fake host");
  return *g_current;
}

void FakeHost::Record(HostCall call, TReplyCallback reply) {
  // The first reply callback seen is kept; any later call with a different one sets
  // foreignReplyCallback, which then stays set.
  if (reply) {
    if (!replyCallback_) replyCallback_ = reply;
    if (reply != replyCallback_) foreignReplyCallback = true;
  }
  calls.push_back(std::move(call));
}

THostProc FakeHost::Lookup(const std::string& name) {
  // The fake host offers every service of the list: the ones the plug-in never calls record a
  // call all the same.
  static const std::array<THostProc, ZT_SERVICE_COUNT> kServices = [] {
#define ZT_FAKE_(name, result, parameters) Proc(&Recorded<ZT_##name, T##name>::Call),
#define ZT_NEVER_CALLED_(name) Proc(&NeverCalled<ZT_##name>),
    std::array<THostProc, ZT_SERVICE_COUNT> services = {ZT_SERVICES(ZT_FAKE_, ZT_NEVER_CALLED_)};
#undef ZT_FAKE_
#undef ZT_NEVER_CALLED_
    services[ZT_ShowMsg] = Proc(&ShowMsg);
    services[ZT_GetOption] = Proc(&GetOption);
    services[ZT_SetOption] = Proc(&SetOption);
    services[ZT_SetArrLen] = Proc(&SetArrLen);
    return services;
  }();
  // A name in `missing` is withheld as if the host lacked it; an unknown name also gives nullptr.
  if (missing.count(name)) return nullptr;
  for (int i = 0; i < ZT_SERVICE_COUNT; ++i)
    if (name == ZT_SERVICE_NAMES[i]) return kServices[static_cast<std::size_t>(i)];
  return nullptr;
}

Transcript FakeHost::Init(uint32_t mode, const char* folder) {
  auto entry = [this](const char* name, auto callback) {
    // A withheld callback goes to the plug-in as a null pointer of the same type.
    return missing.count(name) ? decltype(callback){} : callback;
  };
  plugin::Init(entry("HostGetPage", &HostGetPage), entry("HostPostPage", &HostPostPage),
               entry("HostLog", &HostLog), entry("HostGetProc", &HostGetProc),
               entry("HostSaveFile", &HostSaveFile), entry("HostSetResult", &HostSetResult), mode, folder);
  // Returns the calls made during Init and leaves `calls` empty for the test's own steps.
  return std::exchange(calls, {});
}

}  // namespace zelvo::test

#include "DllBridge.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>

#include "DosPath.h"
#include "Encoding.h"
#include "Failure.h"
#include "Folders.h"
#include "Messages.h"
#include "Pictures.h"
#include "PipeCalls.h"
#include "PipeFrames.h"
#include "TempFiles.h"
#include "WinePaths.h"

namespace zelvo::host {
namespace {

using hostkit::Field;
using hostkit::FieldOf;
using hostkit::Frame;
using hostkit::TextOf;
using Clock = std::chrono::steady_clock;

constexpr const char* kWine32 = "/usr/lib/wine/wine";
// How long the helper may say nothing while no request of the plug-in's is being served: an
// export that waits on the user or the network does so through such a request.
constexpr double kDefaultSilence = 300;
// The first start may prepare a prefix, which takes a while.
constexpr double kLeastStartSilence = 600;

// The helper's process and the pipe to it.
struct Helper {
  pid_t pid = -1;
  int toHelper = -1;
  int fromHelper = -1;
  std::string prefix;
  int status = 0;
  bool exited = false;
  // Why zelvo-host ended it, when it did: the rule of the pipe that it broke, or its silence.
  std::string broke;
  bool hung = false;
};

// All that the bridge keeps between calls.
struct Bridge {
  Helper helper;
  // The host's six callbacks, as PlgInit was given them, by their entries.
  THostProc callbacks[hostkit::kEntryHostSetResult + 1] = {};
  // The services as the host's HostGetProc handed them out when the plug-in looked them up: a
  // plug-in calls the entry it was given, and asks no more.
  THostProc services[hostkit::kEntryCount] = {};
  // The export being carried: the answers of PlgOnSuccess are paths.
  std::string carrying;
  // The host's pixel blocks, one for each array slot of the plug-in's (PipeCalls.h).
  std::map<std::string, TDArray> blocks;
  // A reply that could not be forwarded; the call being served ends when its entry returns.
  bool replyLost = false;
  // Why the last frame could not be sent although the helper lives: over the pipe's limits.
  std::string unsent;
  // The longest silence allowed, and when the helper last spoke or was last waited for.
  double silence = kDefaultSilence;
  double limit = kDefaultSilence;
  Clock::time_point heard;
};
Bridge g_bridge;
Helper& g_helper = g_bridge.helper;

// A helper that was reaped is no longer the signal handlers' to end: its pid may be reused.
void Reaped() {
  g_helper.exited = true;
  tempfiles::EndWithRun(-1);
}

bool HelperExited() {
  if (g_helper.exited) return true;
  if (waitpid(g_helper.pid, &g_helper.status, WNOHANG) == g_helper.pid) Reaped();
  return g_helper.exited;
}

std::string Seconds(double seconds) {
  std::string text = std::to_string(seconds);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.ends_with('.')) text.pop_back();
  return text + " s";
}

std::string HowItEnded() {
  if (!g_helper.broke.empty()) return "its helper broke the pipe's rules: " + g_helper.broke;
  if (g_helper.hung) return "nothing from it for " + Seconds(g_bridge.limit);
  if (!g_helper.exited) return "it stopped answering";
  if (WIFSIGNALED(g_helper.status))
    return std::string("killed by signal ") + strsignal(WTERMSIG(g_helper.status));
  return "exit status " + std::to_string(WEXITSTATUS(g_helper.status));
}

// Unwinds to main like any other failure, so that the destructors run (a download's temporary
// file goes). Only the host's own frames lie between here and main: the plug-in is in the helper.
[[noreturn]] void Died() {
  if (g_helper.hung)
    throw Failure(kSetupFailure,
                  "the plug-in hung (" + HowItEnded() +
                      " while no request of its was in progress; ZELVO_DLL_SILENCE sets the limit)");
  throw Failure(kSetupFailure, "the plug-in died (" + HowItEnded() + ")");
}

// Ends a helper that broke the pipe's rules or went silent: nothing it says can be trusted after.
void Stop() {
  if (HelperExited()) return;
  kill(g_helper.pid, SIGKILL);
  while (waitpid(g_helper.pid, &g_helper.status, 0) < 0 && errno == EINTR) {
  }
  Reaped();
}

// Lets go of a helper that ended before it was ready, so that another can take its place.
void Forget() {
  Stop();
  close(g_helper.toHelper);
  close(g_helper.fromHelper);
  std::string prefix = std::move(g_helper.prefix);
  g_helper = Helper();
  g_helper.prefix = std::move(prefix);
}

// Waits for bytes while watching the helper's process: a wineserver that the helper started can
// hold the pipe open after the helper is gone, so an end of file may never come.
bool ReadExactly(void* buffer, std::size_t bytes) {
  auto* at = static_cast<char*>(buffer);
  while (bytes > 0) {
    pollfd ready = {g_helper.fromHelper, POLLIN, 0};
    const int polled = poll(&ready, 1, 200);
    if (polled < 0 && errno == EINTR) continue;
    if (polled == 0) {
      if (HelperExited()) return false;
      if (Clock::now() - g_bridge.heard > std::chrono::duration<double>(g_bridge.limit)) {
        g_helper.hung = true;
        Stop();
        return false;
      }
      continue;
    }
    const ssize_t got = read(g_helper.fromHelper, at, bytes);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // The pipe ended: give the process a moment to be reaped for the message.
      for (int i = 0; i < 20 && !HelperExited(); ++i) usleep(50 * 1000);
      return false;
    }
    at += got;
    bytes -= static_cast<std::size_t>(got);
    g_bridge.heard = Clock::now();
  }
  return true;
}

// A frame that breaks the pipe's rules ends the helper; the caller reports it.
void Broke(const std::string& rule) {
  g_helper.broke = rule;
  Stop();
}

// The helper's next frame, waiting at most `limit` seconds for each of its bytes; nothing when
// it ended, went silent or broke a rule.
std::optional<Frame> Receive(double limit) {
  g_bridge.limit = limit;
  g_bridge.heard = Clock::now();
  std::string problem;
  auto frame = hostkit::Decode(ReadExactly, &problem);
  if (!problem.empty()) {
    Broke(problem);
    return std::nullopt;
  }
  if (frame && (frame->empty() || !frame->front())) {
    Broke("a frame without its kind");
    return std::nullopt;
  }
  return frame;
}

// False when the helper is gone, or when the frame is over the pipe's limits (`unsent` says so).
bool TrySend(const Frame& frame) noexcept try {
  if (std::string problem = hostkit::FrameProblem(frame); !problem.empty()) {
    g_bridge.unsent = std::move(problem);
    return false;
  }
  const std::string bytes = hostkit::Encode(frame);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = write(g_helper.toHelper, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      HelperExited();
      return false;
    }
    done += static_cast<std::size_t>(wrote);
  }
  return true;
} catch (...) {
  g_bridge.unsent = "a frame larger than this machine's memory";
  return false;
}

[[noreturn]] void NotSent() {
  if (!g_bridge.unsent.empty())
    throw Failure(kSetupFailure, "the DLL cannot be handed " + g_bridge.unsent + ": over the pipe's limit");
  Died();
}

void Send(const Frame& frame) {
  if (!TrySend(frame)) NotSent();
}

// A reply callback throws nothing: a reply that cannot be forwarded is noted, and the call that
// was being served ends in Died() once the host's entry has returned.
void ZT_CALL ForwardReply(const char* text) {
  try {
    if (!g_bridge.replyLost) g_bridge.replyLost = !TrySend({"reply", FieldOf(text)});
  } catch (...) {
    g_bridge.replyLost = true;
  }
}

// A path of the DLL's as this machine names it, or nothing when it has no exact unix form: the
// call that carries it is not served, and the user is told. The empty text stays empty.
std::optional<std::string> HostPath(const std::string& path) {
  if (path.empty()) return path;
  const Translation translated = UnixPath(path, g_helper.prefix);
  if (translated.problem.empty()) return translated.path;
  Say("refused the plug-in's path " + Utf8FromAnsi(path) + ": " + translated.problem);
  return std::nullopt;
}

std::optional<Field> ToUnix(const Field& path) {
  if (!path) return path;
  const std::optional<std::string> translated = HostPath(*path);
  return translated ? std::optional<Field>(*translated) : std::nullopt;
}

// A path of this machine for the DLL; `what` names it for the line that refuses it.
Field ToDos(const char* path, const std::string& what) {
  if (!path) return Field();
  const Translation dos = WindowsPath(path);
  if (!dos.problem.empty())
    throw Failure(kSetupFailure,
                  what + " " + Utf8FromAnsi(path) + " cannot be given to the DLL: " + dos.problem);
  return dos.path;
}

// "address|path": the path is what follows the last "|", which the plug-in appends itself.
std::optional<Field> PictureRequest(const Field& request) {
  if (!request) return request;
  const std::size_t bar = request->rfind('|');
  if (bar == std::string::npos) return request;
  const std::optional<std::string> path = HostPath(request->substr(bar + 1));
  return path ? std::optional<Field>(request->substr(0, bar + 1) + *path) : std::nullopt;
}

// "picture path|question"
std::optional<Field> CaptchaPrompt(const Field& prompt) {
  if (!prompt) return prompt;
  const std::size_t bar = prompt->find('|');
  const std::optional<std::string> path = HostPath(prompt->substr(0, bar));
  if (!path) return std::nullopt;
  return *path + (bar == std::string::npos ? "" : prompt->substr(bar));
}

// The texts that hold a path of the DLL's, a Windows path, by entry: the first argument of each.
// Nothing when the path is refused.
std::optional<Field> HostPaths(hostkit::PipeEntry entry, const Field& first) {
  using namespace hostkit;
  switch (entry) {
    case kEntryHostGetPage:
      return PictureRequest(first);
    case kEntryHostSaveFile:
    case kEntryGetPicSize:
    case kEntryPicToArr:
    case kEntryArrToPic:
      return ToUnix(first);
    case kEntryHostSetResult:
      return g_bridge.carrying == "PlgOnSuccess" ? ToUnix(first) : first;
    case kEntryShowHAWindow:
      return CaptchaPrompt(first);
    default:
      return first;
  }
}

// Each parameter type of the lists, taken from the call's frame (PipeCalls.h); what comes back
// in the "ret" frame goes there after the call.
template <class Parameter>
struct Argument {
  explicit Argument(const Frame& call, std::size_t& at)
      : value(static_cast<Parameter>(hostkit::NumberOf(hostkit::Next(call, at)))) {}
  Parameter get() const { return value; }
  void Back(Frame&) const {}
  Parameter value;
};
template <>
struct Argument<const char*> {
  explicit Argument(const Frame& call, std::size_t& at) : field(hostkit::Next(call, at)) {}
  const char* get() const { return TextOf(field); }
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

Field ResultField(int32_t value) { return hostkit::Number(value); }
Field ResultField(THostProc entry) { return entry ? "1" : "0"; }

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
      done.push_back(ResultField(function ? invoke() : Result()));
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
  const PipeEntry service = EntryNamed(name ? name : "");
  if (service > kEntryHostSetResult && service < kEntryCount) g_bridge.services[service] = entry;
  return entry;
}

// One callback or service that the plug-in called in the helper, served by the host's own entry
// (a service by the one its lookup found, none when it was never looked up); one whose path was
// refused is answered as by a host that lacks the entry.
Frame Serve(Frame call) {
  using namespace hostkit;
  const PipeEntry entry = EntryNamed(call.size() > 1 && call[1] ? *call[1] : "");
  bool refused = false;
  if (call.size() > 2) {
    const std::optional<Field> translated = HostPaths(entry, call[2]);
    refused = !translated;
    if (translated) call[2] = *translated;
  }
  const auto callback = [&](PipeEntry which) {
    if (refused || !g_bridge.callbacks[which]) return THostProc();
    return which == kEntryHostGetProc ? reinterpret_cast<THostProc>(&LookUpService)
                                      : g_bridge.callbacks[which];
  };
  switch (entry) {
#define ZT_SERVE_CALLBACK_(name, result, parameters) \
  case kEntry##name:                                 \
    return Server<T##name>::Serve(callback(kEntry##name), call);
#define ZT_SERVE_SERVICE_(name, result, parameters) \
  case kEntry##name:                                \
    return Server<T##name>::Serve(refused ? nullptr : g_bridge.services[kEntry##name], call);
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
  g_bridge.carrying = call.size() > 1 && call[1] ? *call[1] : "";
  Send(call);
  for (;;) {
    const std::optional<Frame> frame = Receive(g_bridge.silence);
    if (!frame) Died();
    if (*frame->front() == "done") return;
    if (*frame->front() != "cb") {
      Broke("a frame of the kind \"" + *frame->front() + "\" during a call");
      Died();
    }
    const Frame done = Serve(*frame);
    if (g_bridge.replyLost) NotSent();
    Send(done);
  }
}

// Asks the helper to leave when zelvo-host ends, and waits a little for it.
struct Farewell {
  ~Farewell() {
    if (g_helper.pid < 0 || HelperExited()) return;
    const std::string bytes = hostkit::Encode({"quit"});
    if (write(g_helper.toHelper, bytes.data(), bytes.size()) < 0) return;
    for (int i = 0; i < 40 && !HelperExited(); ++i) usleep(50 * 1000);
    if (!g_helper.exited) kill(g_helper.pid, SIGKILL);
  }
} g_farewell;

// The path as one word for a POSIX shell, for advice that the user may paste.
std::string ShellQuoted(const std::string& path) {
  std::string quoted = "'";
  for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string DefaultPrefix() { return WinePrefix(); }

std::string HelperPath(const std::string& dll) {
  if (const char* helper = std::getenv("ZELVO_DLL_HELPER"); helper && *helper) return helper;
  return (std::filesystem::absolute(dll).parent_path() / "zelvo-dll-helper.exe").string();
}

void Launch(const std::string& helper, const std::string& dll) {
  int toHelper[2], fromHelper[2];
  if (pipe2(toHelper, O_CLOEXEC) != 0 || pipe2(fromHelper, O_CLOEXEC) != 0)
    throw Failure(kSetupFailure, std::string("cannot make a pipe: ") + std::strerror(errno));
  const Field dosDll = ToDos(std::filesystem::absolute(dll).string().c_str(), "the plug-in's path");
  // SIGINT, SIGTERM and SIGHUP wait until the helper is registered to be ended with zelvo-host:
  // it shares zelvo-host's process group, so a Ctrl-C reaches both, but a kill of zelvo-host
  // alone would leave it running.
  const tempfiles::HoldSignals hold;
  const pid_t pid = fork();
  if (pid < 0) throw Failure(kSetupFailure, std::string("cannot start the helper: ") + std::strerror(errno));
  if (pid == 0) {
    sigprocmask(SIG_SETMASK, &hold.Previous(), nullptr);
    dup2(toHelper[0], 0);
    dup2(fromHelper[1], 1);
    // Wine's own lines ("created the configuration directory", ...) are not for the user; the
    // helper speaks only through the pipe.
    if (const int null = open("/dev/null", O_WRONLY); null >= 0) dup2(null, 2);
    setenv("WINEPREFIX", g_helper.prefix.c_str(), 1);
    // Wine takes the ANSI code page from the locale's language (Russian: 1251) and the encoding
    // of file names from its character set: UTF-8, as zelvo-host writes them. With ru_RU.CP1251
    // the DLL would look for Cyrillic names in Windows-1251 bytes and miss the host's files.
    setenv("LC_ALL", "ru_RU.UTF-8", 1);
    setenv("WINEDEBUG", "-all", 1);
    // Nothing that would open a window or ask for a download when the prefix is made.
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d", 1);
    execl(kWine32, kWine32, helper.c_str(), dosDll->c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(toHelper[0]);
  close(fromHelper[1]);
  tempfiles::EndWithRun(pid);
  g_helper.pid = pid;
  g_helper.toHelper = toHelper[1];
  g_helper.fromHelper = fromHelper[0];
}

// The path among an export's arguments, this machine's, which the DLL reads as a Windows path:
// the finished download's, for the success hook. (PlgInit's folder is PlgInit's own.)
Frame DllPaths(Frame call) {
  if (call.size() > 4 && call[1] == "PlgOnSuccess" && call[4])
    call[4] = ToDos(call[4]->c_str(), "the finished download's path");
  return call;
}

// An export called in the helper: its arguments as the fields of a "call" frame (PipeCalls.h).
template <class Function>
struct Forwarder;
template <class... Parameters>
struct Forwarder<void(ZT_CALL*)(Parameters...)> {
  static Field FieldFor(const char* text) { return FieldOf(text); }
  static Field FieldFor(uint32_t value) { return hostkit::Number(value); }
  template <class Result, class... Arguments>
  static Field FieldFor(Result(ZT_CALL* callback)(Arguments...)) {
    return callback ? "1" : "0";
  }
  static std::function<void(Parameters...)> Make(const char* name) {
    return [name](Parameters... arguments) { CallExport(DllPaths({"call", name, FieldFor(arguments)...})); };
  }
};

// A prefix is ready once the helper has spoken in it: the mark inside it is written last. One that
// zelvo-host began and never finished (an interrupted first start) still has the "making" mark
// beside it, written before anything else, and is made again. A prefix with neither mark is not
// zelvo-host's to remove.
constexpr const char* kReadyMark = "/.zelvo-ready";
constexpr const char* kMakingMark = ".making";

bool Touch(const std::string& path) {
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0;
  return close(fd) == 0 && synced;
}

// Held while a prefix is made, so that runs starting together share one first start.
class PrefixLock {
 public:
  explicit PrefixLock(const std::string& prefix)
      : fd_(open((prefix + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644)) {
    if (fd_ < 0 || flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
    Say("waiting for another zelvo-host to prepare the Wine prefix " + prefix);
    while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~PrefixLock() {
    if (fd_ >= 0) close(fd_);
  }
  PrefixLock(const PrefixLock&) = delete;
  PrefixLock& operator=(const PrefixLock&) = delete;

 private:
  int fd_;
};

// Starts the helper, making the prefix first where needed; its first frame, or nothing when it
// ended before it spoke.
std::optional<Frame> StartHelper(const std::string& helper, const std::string& dll) {
  const std::string& prefix = g_helper.prefix;
  namespace fs = std::filesystem;
  if (!fs::exists(prefix + kReadyMark)) {
    const PrefixLock lock(prefix);
    if (!fs::exists(prefix + kReadyMark)) {
      const bool ours = !fs::exists(prefix) || fs::exists(prefix + kMakingMark);
      if (ours) {
        Say("preparing the 32-bit Wine prefix " + prefix + " (first start only; this takes a while)");
        if (!Touch(prefix + kMakingMark))
          throw Failure(kSetupFailure,
                        "cannot prepare the Wine prefix " + prefix + ": " + std::strerror(errno));
        // Out of the way first, in one step; a wineserver of the interrupted run may still write there.
        const std::string broken = prefix + ".broken-" + std::to_string(getpid());
        std::error_code ignored;
        if (fs::exists(prefix) && rename(prefix.c_str(), broken.c_str()) == 0)
          fs::remove_all(broken, ignored);
      }
      Launch(helper, dll);
      std::optional<Frame> first = Receive(std::max(g_bridge.silence, kLeastStartSilence));
      // A prefix that works gets the mark, one made before the marks existed too, so that later
      // runs neither take the lock nor wait for each other.
      if (first && Touch(prefix + kReadyMark) && ours) unlink((prefix + kMakingMark).c_str());
      return first;
    }
  }
  Launch(helper, dll);
  return Receive(std::max(g_bridge.silence, kLeastStartSilence));
}

// ZELVO_DLL_SILENCE, in seconds, else the default.
double SilenceLimit() {
  const char* text = std::getenv("ZELVO_DLL_SILENCE");
  if (!text || !*text) return kDefaultSilence;
  char* end = nullptr;
  const double seconds = std::strtod(text, &end);
  if (*end || !(seconds > 0) || seconds > 1e6)
    throw Failure(kUsage,
                  std::string("ZELVO_DLL_SILENCE must be a number of seconds above 0, not \"") + text + "\"");
  return seconds;
}

}  // namespace

Plugin StartDll(const std::string& dllPath) {
  const auto refuse = [&dllPath](const std::string& why) {
    return Failure(kSetupFailure, "cannot load the plug-in " + dllPath + ": " + why);
  };
  const std::string helper = HelperPath(dllPath);
  if (access(kWine32, X_OK) != 0)
    throw refuse(std::string("32-bit Wine is not installed (") + kWine32 +
                 "), so the 32-bit DLL cannot run here");
  if (access(helper.c_str(), R_OK) != 0)
    throw refuse("its helper " + helper + " is missing (build the win32 preset, or set ZELVO_DLL_HELPER)");
  g_bridge.silence = SilenceLimit();
  signal(SIGPIPE, SIG_IGN);  // a helper that died shows up as a failed write
  g_helper.prefix = std::filesystem::absolute(DefaultPrefix()).lexically_normal().string();
  std::filesystem::create_directories(std::filesystem::path(g_helper.prefix).parent_path());

  const std::string& prefix = g_helper.prefix;
  namespace fs = std::filesystem;
  if (fs::exists(prefix) && !fs::is_directory(prefix))
    throw refuse("the Wine prefix " + prefix + " is not a folder");
  // A folder of the user's is never taken for one: a prefix has the marks, or Wine's drive_c
  // where an earlier zelvo-host made it.
  if (fs::is_directory(prefix) && !fs::is_empty(prefix) && !fs::exists(prefix + kReadyMark) &&
      !fs::exists(prefix + kMakingMark) && !fs::exists(prefix + "/drive_c"))
    throw refuse("the folder " + prefix + " is not a Wine prefix; name another with ZELVO_WINEPREFIX");

  // Wine's start in a prefix that works fails now and then, exiting with status 1 before the
  // helper says a word: no export has run, so a second start is safe. One that broke the pipe's
  // rules or hung gets none, and a prefix being made is not made twice.
  const bool prefixReady = fs::exists(prefix + kReadyMark);
  std::optional<Frame> first = StartHelper(helper, dllPath);
  std::string firstEnd;
  if (!first && prefixReady && g_helper.broke.empty() && !g_helper.hung) {
    firstEnd = HowItEnded();
    Forget();
    first = StartHelper(helper, dllPath);
  }
  // A helper that never spoke: Wine could not start in the prefix, whatever its marks say.
  if (!first)
    throw refuse("its helper ended before it was ready" +
                 (firstEnd.empty() ? " (" : ", on two starts (" + firstEnd + ", then ") + HowItEnded() +
                 "); the Wine prefix " + prefix + " may be broken: remove it (rm -rf " + ShellQuoted(prefix) +
                 ") and run again");
  if (*first->front() == "refuse")
    throw refuse(first->size() > 1 && (*first)[1] ? *(*first)[1] : "its helper refused to start");
  if (*first->front() != "ready") throw refuse("its helper does not speak zelvo-host's language");

  Plugin plugin;
  plugin.file = dllPath;
  plugin.windowsPaths = true;

#define ZT_FORWARD_(name, bytes, parameters) plugin.name = Forwarder<decltype(&::name)>::Make(#name);
  ZT_EXPORTS(ZT_FORWARD_)
#undef ZT_FORWARD_
  // The host's callbacks stay here; the helper gets a flag for each. The folder is this
  // machine's path, which the DLL reads as a Windows path.
  plugin.PlgInit = [](THostGetPage getPage, THostPostPage postPage, THostLog log, THostGetProc getProc,
                      THostSaveFile saveFile, THostSetResult setResult, uint32_t mode, const char* folder) {
    const THostProc callbacks[] = {
        reinterpret_cast<THostProc>(getPage),  reinterpret_cast<THostProc>(postPage),
        reinterpret_cast<THostProc>(log),      reinterpret_cast<THostProc>(getProc),
        reinterpret_cast<THostProc>(saveFile), reinterpret_cast<THostProc>(setResult)};
    std::copy(std::begin(callbacks), std::end(callbacks), std::begin(g_bridge.callbacks));
    Frame call = {"call", "PlgInit"};
    for (const THostProc callback : callbacks) call.push_back(callback ? "1" : "0");
    call.insert(call.end(), {hostkit::Number(mode), ToDos(folder, "the plug-in's folder")});
    CallExport(call);
  };
  return plugin;
}

}  // namespace zelvo::host

#include "Trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "Encoding.h"
#include "Entries.h"
#include "Failure.h"
#include "Files.h"
#include "Messages.h"

namespace zelvo::host {
namespace {

using Clock = std::chrono::steady_clock;

// Where the lines go; null until the trace starts.
std::FILE* g_out = nullptr;
// How deep the call being traced lies: an export at 0, the plug-in's calls under it at 1.
int g_depth = 0;

using hostkit::kEntryCount;
using hostkit::kEntryNames;
using hostkit::kFirstService;

// The real entries: the callbacks as PlgInit was to get them, a service once HostGetProc found it.
THostProc g_real[kEntryCount] = {};

// Texts past this are cut in a trace on the terminal, where a page would bury everything else; a
// trace file keeps them whole, since a changed wording may stand anywhere in a page.
constexpr std::size_t kShownOnTerminal = 100;
std::size_t g_shownBytes = kShownOnTerminal;

// A text as the trace shows it: in UTF-8, quoted, every control byte, quote and backslash
// escaped, so that a line is one line and a page cannot reach a terminal raw. A long text is cut
// and followed by its whole size (on the terminal). Windows-1251 has one byte a letter, so the cut splits
// none.
std::string Quoted(std::string_view ansi) {
  std::string shown = "\"" + Shown(Utf8FromAnsi(ansi.substr(0, g_shownBytes)), true) + "\"";
  if (ansi.size() > g_shownBytes) shown += "... (" + std::to_string(ansi.size()) + " bytes)";
  return shown;
}

// The reply of the call being traced: the plug-in's own callback, which the reply goes on to,
// and the last text that came. Each traced call keeps the one it found and puts it back after.
struct Reply {
  TReplyCallback plugin = nullptr;
  std::optional<std::string> shown;
};
Reply g_reply;

// Runs inside the host's entry, under the plug-in's frames: it throws nothing.
void ZT_CALL RecordReply(const char* text) {
  try {
    g_reply.shown = text ? Quoted(text) : "null";
  } catch (...) {
    g_reply.shown = std::nullopt;
  }
  if (g_reply.plugin) g_reply.plugin(text);
}

// What the trace shows of each C type of the lists. Entries and slots go by name, never by
// address: an address differs from build to build.
const char* NameOf(THostProc entry);
std::string Value(const char* text) { return text ? Quoted(text) : "null"; }
std::string Value(int32_t number) { return std::to_string(number); }
std::string Value(uint32_t number) { return std::to_string(number); }
std::string Value(TDArray* slot) { return !slot ? "null" : *slot ? "slot" : "slot(empty)"; }
template <class Result, class... Parameters>
std::string Value(Result(ZT_CALL* entry)(Parameters...)) {
  return entry ? NameOf(reinterpret_cast<THostProc>(entry)) : "null";
}

template <class... Parameters>
std::string Arguments(Parameters... arguments) {
  std::string joined;
  bool first = true;
  ((joined += (first ? "" : ", ") + Value(arguments), first = false), ...);
  return joined;
}

std::string Indent() { return std::string(2 * static_cast<std::size_t>(g_depth), ' '); }

std::string Took(Clock::time_point start) {
  char took[48];
  std::snprintf(took, sizeof took, " <%.6f>", std::chrono::duration<double>(Clock::now() - start).count());
  return took;
}

// Where the trace goes, for the line that says it could not be written there.
std::string g_where = "standard error";
bool g_failed = false;

// One line, flushed at once, so that a run that dies still leaves its trace.
void Emit(const std::string& line) {
  if (!g_out) return;
  if (std::fputs(line.c_str(), g_out) >= 0 && std::fputc('\n', g_out) != EOF && std::fflush(g_out) == 0)
    return;
  // Said once; the run goes on without its trace, and ends with the code of a failed write.
  const int error = errno;
  g_out = nullptr;
  g_failed = true;
  Say("the trace could not be written into " + g_where + " (" + std::strerror(error) + "); it stops here");
}

// The plug-in's reply callback among the arguments, and what the host gets in its place.
template <class Parameter>
void TakeReply(TReplyCallback&, Parameter) {}
void TakeReply(TReplyCallback& found, TReplyCallback reply) { found = reply; }
template <class Parameter>
Parameter Passed(Parameter argument) {
  return argument;
}
TReplyCallback Passed(TReplyCallback reply) { return reply ? &RecordReply : nullptr; }

THostProc HandOut(const char* name, THostProc real);

// The traced stand-in for the entry at `Index`, of the entry's own type: it calls the real one
// and writes the line.
template <int Index, class Function>
struct Wrapper;
template <int Index, class Result, class... Parameters>
struct Wrapper<Index, Result(ZT_CALL*)(Parameters...)> {
  static constexpr bool kReplies = (std::is_same_v<Parameters, TReplyCallback> || ...);

  static Result ZT_CALL Call(Parameters... arguments) {
    const auto real = reinterpret_cast<Result(ZT_CALL*)(Parameters...)>(g_real[Index]);
    const Clock::time_point start = Clock::now();
    std::string line;
    // Nothing thrown here may travel into the plug-in's frames above.
    try {
      line = Indent() + kEntryNames[Index] + "(" + Arguments(Passed(arguments)...) + ")";
    } catch (...) {
    }
    TReplyCallback reply = nullptr;
    (TakeReply(reply, arguments), ...);
    Reply outer = std::exchange(g_reply, Reply{reply, std::nullopt});
    ++g_depth;
    const auto run = [&] { return real ? real(Passed(arguments)...) : Result(); };
    if constexpr (std::is_void_v<Result>) {
      run();
      Done(line, std::nullopt, start);
      g_reply = std::move(outer);
    } else {
      Result result = run();
      if constexpr (Index == hostkit::kEntryHostGetProc) result = HandOut(arguments..., result);
      Done(line, result, start);
      g_reply = std::move(outer);
      return result;
    }
  }

  template <class Shown>
  static void Done(std::string& line, const Shown& result, Clock::time_point start) noexcept {
    --g_depth;
    try {
      if constexpr (!std::is_same_v<Shown, std::nullopt_t>) line += " = " + Value(result);
      if (kReplies) line += " -> " + (g_reply.shown ? *g_reply.shown : std::string("none"));
      Emit(line + Took(start));
    } catch (...) {
    }
  }
};

const THostProc kWrappers[kEntryCount] = {
#define ZT_WRAPPER_(name, result, parameters) \
  reinterpret_cast<THostProc>(&Wrapper<hostkit::kEntry##name, T##name>::Call),
#define ZT_NO_WRAPPER_(name) nullptr,
    ZT_CALLBACKS(ZT_WRAPPER_) ZT_SERVICES(ZT_WRAPPER_, ZT_NO_WRAPPER_)
#undef ZT_WRAPPER_
#undef ZT_NO_WRAPPER_
};

const char* NameOf(THostProc entry) {
  if (entry == reinterpret_cast<THostProc>(&RecordReply)) return "reply";
  for (int i = 0; i < kEntryCount; ++i)
    if (kWrappers[i] && entry == kWrappers[i]) return kEntryNames[i];
  return "entry";
}

// What the traced HostGetProc hands out: the stand-in of a service the host has, which calls
// the entry found; a service whose form the lists do not give, as it was found.
THostProc HandOut(const char* name, THostProc real) {
  if (!name || !real) return real;
  for (int i = 0; i < ZT_SERVICE_COUNT; ++i) {
    if (std::strcmp(name, ZT_SERVICE_NAMES[i]) != 0) continue;
    if (!kWrappers[kFirstService + i]) return real;
    g_real[kFirstService + i] = real;
    return kWrappers[kFirstService + i];
  }
  return real;
}

// An export, traced: a line when it is called, another where it returns. A failure (the DLL's
// helper died) goes on to main, which reports it.
template <class... Parameters>
std::function<void(Parameters...)> TracedExport(const char* name, std::function<void(Parameters...)> entry) {
  if (!entry) return entry;
  return [name, entry = std::move(entry)](Parameters... arguments) {
    Emit(Indent() + name + "(" + Arguments(arguments...) + ")");
    const Clock::time_point start = Clock::now();
    ++g_depth;
    try {
      entry(arguments...);
    } catch (...) {
      --g_depth;
      Emit(Indent() + name + " did not return" + Took(start));
      throw;
    }
    --g_depth;
    Emit(Indent() + name + " returned" + Took(start));
  };
}

}  // namespace

void StartTrace(const std::string& file) {
  if (file.empty()) {
    g_out = stderr;
    return;
  }
  // Not inherited by the DLL's helper. It may hold a password, in the link and in the post: for
  // the user's eyes only, as a recording is, and a new file, as a recording's is, so that a link
  // at the path is replaced rather than written through. A device or a FIFO (a terminal, a pipe
  // that another program reads) is written as it is, opened without waiting: one that no one
  // reads would hold the run before it began.
  struct stat status {};
  const bool special =
      ::stat(file.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
  const int fd = special ? ::open(file.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK) : NewFileInPlace(file);
  if (fd < 0)
    throw Failure(
        kUsage, "cannot write the trace into " + file + ": " +
                    (errno == ENXIO ? std::string("it is a FIFO that no one reads") : std::strerror(errno)));
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* out = ::fdopen(fd, "w");
  if (!out) {
    ::close(fd);
    throw Failure(kUsage, "cannot write the trace into " + file + ": " + std::strerror(errno));
  }
  g_out = out;
  g_where = file;
  g_shownBytes = std::string_view::npos;
}

bool TraceFailed() { return g_failed; }

Plugin Traced(Plugin plugin) {
  if (!g_out) return plugin;
#define ZT_TRACE_EXPORT_(name, bytes, parameters) plugin.name = TracedExport(#name, std::move(plugin.name));
  ZT_EXPORTS(ZT_TRACE_EXPORT_)
#undef ZT_TRACE_EXPORT_
  return plugin;
}

HostCallbacks Traced(HostCallbacks callbacks) {
  if (!g_out) return callbacks;
#define ZT_TRACE_CALLBACK_(name, result, parameters)                           \
  g_real[hostkit::kEntry##name] = reinterpret_cast<THostProc>(callbacks.name); \
  if (callbacks.name) callbacks.name = &Wrapper<hostkit::kEntry##name, T##name>::Call;
  ZT_CALLBACKS(ZT_TRACE_CALLBACK_)
#undef ZT_TRACE_CALLBACK_
  return callbacks;
}

}  // namespace zelvo::host

#include "HelperProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "Failure.h"
#include "TempFiles.h"

namespace zelvo::host {
namespace {

using hostkit::Frame;
using Clock = std::chrono::steady_clock;

constexpr double kDefaultSilence = 300;

// The helper's process and the pipe to it.
struct Helper {
  pid_t pid = -1;
  int toHelper = -1;
  int fromHelper = -1;
  int status = 0;
  bool exited = false;
  // Why zelvo-host ended it, when it did: the rule of the pipe that it broke, or its silence.
  std::string broke;
  bool hung = false;
  // Why the last frame could not be sent although the helper lives: over the pipe's limits.
  std::string unsent;
  // The silence allowed while waiting for the frame being read, and when the helper last spoke
  // or was last waited for.
  double limit = kDefaultSilence;
  Clock::time_point heard;
};
Helper g_helper;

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

// Ends a helper that broke the pipe's rules or went silent: nothing it says can be trusted after.
void Stop() {
  if (HelperExited()) return;
  kill(g_helper.pid, SIGKILL);
  while (waitpid(g_helper.pid, &g_helper.status, 0) < 0 && errno == EINTR) {
  }
  Reaped();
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
      if (Clock::now() - g_helper.heard > std::chrono::duration<double>(g_helper.limit)) {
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
    g_helper.heard = Clock::now();
  }
  return true;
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

}  // namespace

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

void LaunchHelper(const std::string& helper, const std::string& dosDll, const std::string& prefix) {
  signal(SIGPIPE, SIG_IGN);  // a helper that died shows up as a failed write
  int toHelper[2], fromHelper[2];
  if (pipe2(toHelper, O_CLOEXEC) != 0 || pipe2(fromHelper, O_CLOEXEC) != 0)
    throw Failure(kSetupFailure, std::string("cannot make a pipe: ") + std::strerror(errno));
  // Wine keeps files of its own in $TMPDIR: one that cannot take them would fail its start, and
  // Wine's own default is used instead.
  const char* temporary = std::getenv("TMPDIR");
  const bool temporaryUnusable = temporary && *temporary && access(temporary, W_OK | X_OK) != 0;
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
    setenv("WINEPREFIX", prefix.c_str(), 1);
    if (temporaryUnusable) unsetenv("TMPDIR");
    // Wine takes the ANSI code page from the locale's language (Russian: 1251) and the encoding
    // of file names from its character set: UTF-8, as zelvo-host writes them. With ru_RU.CP1251
    // the DLL would look for Cyrillic names in Windows-1251 bytes and miss the host's files.
    setenv("LC_ALL", "ru_RU.UTF-8", 1);
    setenv("WINEDEBUG", "-all", 1);
    // Nothing that would open a window or ask for a download when the prefix is made.
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d", 1);
    execl(kWine32Loader, kWine32Loader, helper.c_str(), dosDll.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(toHelper[0]);
  close(fromHelper[1]);
  tempfiles::EndWithRun(pid);
  g_helper.pid = pid;
  g_helper.toHelper = toHelper[1];
  g_helper.fromHelper = fromHelper[0];
}

std::optional<Frame> ReceiveFromHelper(double limit) {
  g_helper.limit = limit;
  g_helper.heard = Clock::now();
  std::string problem;
  auto frame = hostkit::Decode(ReadExactly, &problem);
  if (!problem.empty()) {
    HelperBroke(problem);
    return std::nullopt;
  }
  if (frame && (frame->empty() || !frame->front())) {
    HelperBroke("a frame without its kind");
    return std::nullopt;
  }
  return frame;
}

bool TrySendToHelper(const Frame& frame) noexcept try {
  if (std::string problem = hostkit::FrameProblem(frame); !problem.empty()) {
    g_helper.unsent = std::move(problem);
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
  g_helper.unsent = "a frame larger than this machine's memory";
  return false;
}

void SendToHelper(const Frame& frame) {
  if (!TrySendToHelper(frame)) NotSent();
}

void HelperBroke(const std::string& rule) {
  g_helper.broke = rule;
  Stop();
}

std::string HowHelperEnded() {
  if (!g_helper.broke.empty()) return "its helper broke the pipe's rules: " + g_helper.broke;
  if (g_helper.hung) return "nothing from it for " + Seconds(g_helper.limit);
  if (!g_helper.exited) return "it stopped answering";
  if (WIFSIGNALED(g_helper.status))
    return std::string("killed by signal ") + strsignal(WTERMSIG(g_helper.status));
  return "exit status " + std::to_string(WEXITSTATUS(g_helper.status));
}

bool HelperWasStopped() { return !g_helper.broke.empty() || g_helper.hung; }

void HelperDied() {
  if (g_helper.hung)
    throw Failure(kSetupFailure,
                  "the plug-in hung (" + HowHelperEnded() +
                      " while no request of its was in progress; ZELVO_DLL_SILENCE sets the limit)");
  throw Failure(kSetupFailure, "the plug-in died (" + HowHelperEnded() + ")");
}

void NotSent() {
  if (!g_helper.unsent.empty())
    throw Failure(kSetupFailure, "the DLL cannot be handed " + g_helper.unsent + ": over the pipe's limit");
  HelperDied();
}

void ForgetHelper() {
  Stop();
  close(g_helper.toHelper);
  close(g_helper.fromHelper);
  g_helper = Helper();
}

}  // namespace zelvo::host

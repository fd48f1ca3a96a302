#include "TempFiles.h"

#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zelvo::host::tempfiles {
namespace {

// Fixed slots, so that the signal handler touches no allocator: only flags, paths, link and
// unlink.
struct Slot {
  volatile sig_atomic_t live = 0;
  char path[PATH_MAX] = {};
  char keepAs[PATH_MAX] = {};  // a finished download's name, or empty
};
constexpr int kSlots = 16;
Slot g_slots[kSlots];
// A child between fork and exec has the handlers too; its files are not its own.
pid_t g_owner = 0;
// The helper that ends with the run, read by the handler; -1 for none.
volatile sig_atomic_t g_child = -1;
volatile sig_atomic_t g_childGroup = 0;

// The last words' parts, read by the handler.
struct Words {
  const char* text = nullptr;
  std::size_t size = 0;
};
constexpr std::size_t kWordParts = 4;
Words g_words[kWordParts];
volatile sig_atomic_t g_wordParts = 0;
// The terminal whose prompt waits for a line, or -1: the last words start on a line of their own.
volatile sig_atomic_t g_promptTerminal = -1;

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
// A crash of a native plug-in inside zelvo-host: the files go too, where no one else (a
// sanitizer, a debugger) has taken the signal.
constexpr int kCrashes[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

template <std::size_t N>
void TellWhere(const char (&words)[N], const char* path) {
  [[maybe_unused]] ssize_t ignored = write(STDERR_FILENO, words, N - 1);
  ignored = write(STDERR_FILENO, path, std::strlen(path));
  ignored = write(STDERR_FILENO, "\n", 1);
}

void RemoveAll() {
  if (getpid() != g_owner) return;
  for (Slot& slot : g_slots)
    if (slot.live) {
      // A finished download takes its name, if that is free; else it stays where it is. Either
      // way the user is told where (write alone, as a signal handler may).
      if (!slot.keepAs[0]) {
        unlink(slot.path);
      } else if (link(slot.path, slot.keepAs) == 0) {
        unlink(slot.path);
        TellWhere("zelvo-host: the finished download is kept at ", slot.keepAs);
      } else {
        TellWhere("zelvo-host: the finished download stays at ", slot.path);
      }
      slot.live = 0;
    }
}

// Reaped here, so that no zombie outlives zelvo-host where nothing adopts it.
void EndChild() {
  if (getpid() != g_owner) return;
  const pid_t child = g_child;
  if (child <= 0) return;
  if (g_childGroup > 0) kill(-static_cast<pid_t>(g_childGroup), SIGKILL);
  if (kill(child, SIGKILL) == 0)
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  g_child = -1;
}

void SayLastWords() {
  for (sig_atomic_t i = 0; i < g_wordParts; ++i)
    for (std::size_t done = 0; done < g_words[i].size;) {
      const ssize_t written = write(STDERR_FILENO, g_words[i].text + done, g_words[i].size - done);
      if (written <= 0 && errno != EINTR) break;
      if (written > 0) done += static_cast<std::size_t>(written);
    }
}

void OnSignal(int signal) {
  const int saved = errno;
  EndChild();
  RemoveAll();
  const bool words = g_wordParts > 0 && getpid() == g_owner;
  if (words) {
    if (const int terminal = g_promptTerminal; terminal >= 0) {
      [[maybe_unused]] const ssize_t ignored = write(terminal, "\n", 1);
    }
    SayLastWords();
    if (signal == SIGINT) _exit(128 + SIGINT);
  }
  ::signal(signal, SIG_DFL);
  errno = saved;
  raise(signal);  // delivered once the handler returns, with the default action
}

void OnExit() { RemoveAll(); }

void InstallOnce() {
  if (g_owner != 0) return;
  g_owner = getpid();
  std::atexit(&OnExit);
  const auto install = [](int signal, bool onlyOverDefault) {
    struct sigaction previous {};
    sigaction(signal, nullptr, &previous);
    if ((previous.sa_flags & SA_SIGINFO) || previous.sa_handler == SIG_IGN) return;
    if (onlyOverDefault && previous.sa_handler != SIG_DFL) return;
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    for (const int other : kSignals) sigaddset(&action.sa_mask, other);
    sigaction(signal, &action, nullptr);
  };
  for (const int signal : kSignals) install(signal, false);
  for (const int signal : kCrashes) install(signal, true);
}

}  // namespace

// The registry changes with the signals held back, so a handler never sees half a slot.
HoldSignals::HoldSignals() {
  sigset_t held;
  sigemptyset(&held);
  for (const int signal : kSignals) sigaddset(&held, signal);
  sigprocmask(SIG_BLOCK, &held, &previous_);
}

HoldSignals::~HoldSignals() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

void SetLastWords(std::span<const std::string_view> parts) {
  InstallOnce();
  const HoldSignals hold;
  const std::size_t count = std::min(parts.size(), kWordParts);
  for (std::size_t i = 0; i < count; ++i) g_words[i] = {parts[i].data(), parts[i].size()};
  g_wordParts = static_cast<sig_atomic_t>(count);
}

void AtPrompt(int terminal) {
  InstallOnce();
  g_promptTerminal = terminal;
}

void EndWithRun(pid_t pid, pid_t group) {
  InstallOnce();
  const HoldSignals hold;
  g_child = pid;
  g_childGroup = pid > 0 ? group : 0;
}

int Create(std::string& pattern) {
  InstallOnce();
  if (pattern.size() >= PATH_MAX) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const HoldSignals hold;
  Slot* free = nullptr;
  for (Slot& slot : g_slots)
    if (!slot.live) {
      free = &slot;
      break;
    }
  if (!free) {
    errno = EMFILE;
    return -1;
  }
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return -1;
  std::memcpy(free->path, pattern.c_str(), pattern.size() + 1);
  free->keepAs[0] = '\0';
  free->live = 1;
  return fd;
}

void KeepAs(const std::string& path, const std::string& name) {
  const HoldSignals hold;
  for (Slot& slot : g_slots)
    if (slot.live && path == slot.path && name.size() < PATH_MAX)
      std::memcpy(slot.keepAs, name.c_str(), name.size() + 1);
}

void Forget(const std::string& path) {
  const HoldSignals hold;
  for (Slot& slot : g_slots)
    if (slot.live && path == slot.path) slot.live = 0;
}

}  // namespace zelvo::host::tempfiles

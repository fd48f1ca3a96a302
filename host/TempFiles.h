// Every temporary file alive in zelvo-host, so that whatever ends the run removes it: the end of
// main or exit (an atexit handler), or SIGINT, SIGTERM or SIGHUP, after which the signal is raised
// again so that the exit status stays true; a native plug-in's crash (SIGSEGV and its kind) too,
// unless a sanitizer or debugger handles it. A signal that was ignored when zelvo-host started
// (nohup, a background job) stays ignored. The same signals end the DLL's helper process first,
// so that a kill sent to zelvo-host alone leaves nothing running.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <span>
#include <string>
#include <string_view>

namespace zelvo::host::tempfiles {

// mkstemp on the pattern (ending in "XXXXXX"), which becomes the file's path. The file is in the
// registry before any of those signals can arrive. The descriptor, or -1 with errno set.
int Create(std::string& pattern);

// The file holds a finished download: whatever ends the run, it is not removed but takes the
// name (a path), unless that is taken; then it stays under its own.
void KeepAs(const std::string& path, const std::string& name);

// The file has moved or gone: it is no longer removed at the end.
void Forget(const std::string& path);

// The child process that ends with zelvo-host (SIGKILL, and its process group too when `group`
// is above 0: a group of its own), whatever ends the run; -1 when there is none any more.
void EndWithRun(pid_t pid, pid_t group = 0);

// Words for standard error when SIGINT, SIGTERM or SIGHUP ends the run (a list's summary, made
// ready before each job), written part after part; none when there are no parts. With words,
// SIGINT ends the run with exit status 130 instead of the signal. The texts must stay where they
// are until the next call, which replaces them (at most four parts).
void SetLastWords(std::span<const std::string_view> parts);

// The terminal (a descriptor) where a prompt now waits for a line, or -1 once it has its answer:
// last words said meanwhile start on a new line there, not after what was typed.
void AtPrompt(int terminal);

// SIGINT, SIGTERM and SIGHUP held back while it lives (across a fork, so that the child is
// registered before a signal can end zelvo-host); a child restores Previous() before exec.
class HoldSignals {
 public:
  HoldSignals();
  ~HoldSignals();
  HoldSignals(const HoldSignals&) = delete;
  HoldSignals& operator=(const HoldSignals&) = delete;
  const sigset_t& Previous() const { return previous_; }

 private:
  sigset_t previous_;
};

}  // namespace zelvo::host::tempfiles

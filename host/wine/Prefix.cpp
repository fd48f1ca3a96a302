#include "Prefix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "Folders.h"
#include "HelperProcess.h"
#include "Messages.h"

namespace zelvo::host {
namespace {

namespace fs = std::filesystem;
using hostkit::Frame;

// The first start may prepare a prefix, which takes a while.
constexpr double kLeastStartSilence = 600;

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

// The path as one word for a POSIX shell, for advice that the user may paste.
std::string ShellQuoted(const std::string& path) {
  std::string quoted = "'";
  for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// What a run killed while it removed a broken prefix left beside the prefix: that run held the
// prefix's lock throughout, so whatever stands there under the lock is a dead run's.
void RemoveBrokenLeftovers(const std::string& prefix) {
  const fs::path path(prefix);
  const std::string stem = path.filename().string() + ".broken-";
  std::error_code error;
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(path.parent_path(), error)) {
    // PREFIX.broken-PID, as a run names it, and nothing else of the user's.
    const std::string name = entry.path().filename().string();
    if (name.size() > stem.size() && name.starts_with(stem) &&
        name.find_first_not_of("0123456789", stem.size()) == std::string::npos)
      found.push_back(entry.path());
  }
  if (found.empty()) return;
  const PrefixLock lock(prefix);
  for (const fs::path& leftover : found) fs::remove_all(leftover, error);
}

// Starts the helper, making the prefix first where needed; its first frame, or nothing when it
// ended before it spoke.
std::optional<Frame> StartHelper(const std::string& prefix, const std::string& helper,
                                 const std::string& dosDll, double limit) {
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
      LaunchHelper(helper, dosDll, prefix);
      std::optional<Frame> first = ReceiveFromHelper(limit);
      // A prefix that works gets the mark, one made before the marks existed too, so that later
      // runs neither take the lock nor wait for each other.
      if (first && Touch(prefix + kReadyMark) && ours) unlink((prefix + kMakingMark).c_str());
      return first;
    }
  }
  LaunchHelper(helper, dosDll, prefix);
  return ReceiveFromHelper(limit);
}

}  // namespace

Frame StartInPrefix(const std::string& helper, const std::string& dosDll, double silence,
                    const std::function<Failure(const std::string&)>& refuse) {
  const std::string prefix = fs::absolute(NeededFolder(WinePrefix(), "the Wine prefix", "ZELVO_WINEPREFIX"))
                                 .lexically_normal()
                                 .string();
  fs::create_directories(fs::path(prefix).parent_path());
  if (fs::exists(prefix) && !fs::is_directory(prefix))
    throw refuse("the Wine prefix " + prefix + " is not a folder");
  // A folder of the user's is never taken for one: a prefix has the marks, or Wine's drive_c
  // where an earlier zelvo-host made it.
  if (fs::is_directory(prefix) && !fs::is_empty(prefix) && !fs::exists(prefix + kReadyMark) &&
      !fs::exists(prefix + kMakingMark) && !fs::exists(prefix + "/drive_c"))
    throw refuse("the folder " + prefix + " is not a Wine prefix; name another with ZELVO_WINEPREFIX");

  RemoveBrokenLeftovers(prefix);
  // Wine's start in a prefix that works fails now and then, exiting with status 1 before the
  // helper says a word: no export has run, so a second start is safe. One that broke the pipe's
  // rules or hung gets none, and a prefix being made is not made twice.
  const double limit = std::max(silence, kLeastStartSilence);
  const bool prefixReady = fs::exists(prefix + kReadyMark);
  std::optional<Frame> first = StartHelper(prefix, helper, dosDll, limit);
  std::string firstEnd;
  if (!first && prefixReady && !HelperWasStopped()) {
    firstEnd = HowHelperEnded();
    ForgetHelper();
    first = StartHelper(prefix, helper, dosDll, limit);
  }
  // A helper that never spoke: Wine could not start in the prefix. Only one that was never marked
  // ready may be broken by how it was made; a ready one is not the user's to remove for that.
  if (!first)
    throw refuse(
        "its helper ended before it was ready" +
        (firstEnd.empty() ? " (" : ", on two starts (" + firstEnd + ", then ") + HowHelperEnded() + ")" +
        (prefixReady ? "; Wine could not start in the Wine prefix " + prefix + ", which served before"
                     : "; the Wine prefix " + prefix + " may be broken: remove it (rm -rf " +
                           ShellQuoted(prefix) + ") and run again"));
  return *first;
}

}  // namespace zelvo::host

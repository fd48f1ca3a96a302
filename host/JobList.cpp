#include "JobList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>
#include <thread>
#include <unordered_set>

#include "Encoding.h"
#include "Failure.h"
#include "Files.h"
#include "HostEntries.h"
#include "HttpArchive.h"
#include "JobLink.h"
#include "Messages.h"
#include "OptionStore.h"
#include "TempFiles.h"

namespace zelvo::host {
namespace {

// A --done file is one link a line: a larger one is refused rather than read into memory.
constexpr std::size_t kLongestDoneFile = 64 << 20;

std::string Why() { return std::strerror(errno); }

// One line as Say writes it, for the words a signal leaves.
std::string Line(const std::string& text) { return "zelvo-host: " + Shown(text) + "\n"; }

// A file of the list's that the user named, which the run appends to: opened before the first
// job, so that a path that cannot take it is found out before any work is done.
struct ListFile {
  int fd = -1;
  bool endsInLine = true;  // a file that ends within a line gets a line break before the next
  ListFile() = default;
  ListFile(const ListFile&) = delete;
  ListFile& operator=(const ListFile&) = delete;
  ~ListFile() {
    if (fd >= 0) ::close(fd);
  }
};

// A line appended whole, in one write: runs that share the file never mix their lines. The rest
// of a write cut short (a file size limit, a quota) is tried again, which says why it was cut;
// the part written is then taken back, unless another run has appended since, so that the file
// holds whole lines only. False with errno set.
bool AppendLine(ListFile& file, const std::string& line) {
  const std::string whole = (file.endsInLine ? "" : "\n") + line + "\n";
  struct stat before {};
  if (::fstat(file.fd, &before) != 0) return false;
  const ssize_t n = ::write(file.fd, whole.data(), whole.size());
  const std::size_t done = n > 0 ? static_cast<std::size_t>(n) : 0;
  if ((n >= 0 || errno == EINTR) && WriteAll(file.fd, whole.data() + done, whole.size() - done)) {
    file.endsInLine = true;
    return true;
  }
  const int error = errno;
  struct stat after {};
  if (done > 0 && ::fstat(file.fd, &after) == 0 &&
      after.st_size == before.st_size + static_cast<off_t>(done)) {
    [[maybe_unused]] const int ignored = ::ftruncate(file.fd, before.st_size);
  }
  errno = error;
  return false;
}

// What is in the file stays: the run appends, one whole line at a time. A link at the path is
// not written through, and a FIFO without a reader does not hold the run before its first job.
// Mode 0600, an older file's too: a link may hold a password.
void OpenListFile(ListFile& file, const std::string& option, const std::string& path) {
  const auto refuse = [&](const std::string& why) {
    throw Failure(kUsage, "cannot write " + option + " " + path + ": " + why);
  };
  file.fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (file.fd < 0) refuse(errno == ELOOP ? "it is a symbolic link, which is not written through" : Why());
  struct stat info {};
  if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) refuse("not a regular file");
  if ((info.st_mode & 0777) != 0600 && ::fchmod(file.fd, 0600) != 0)
    refuse("cannot make it its owner's alone: " + Why());
  ::fcntl(file.fd, F_SETFL, O_APPEND);
  char last = '\n';
  if (info.st_size > 0 && ::pread(file.fd, &last, 1, info.st_size - 1) == 1) file.endsInLine = last == '\n';
}

// The keys of the links that a --done file lists; a missing file lists none.
std::unordered_set<std::string> DoneKeys(const std::string& path) {
  std::unordered_set<std::string> keys;
  BoundedRead read = ReadRegularFile(path, kLongestDoneFile);
  if (read.outcome == BoundedRead::kCannotOpen && read.error == ENOENT) return keys;
  if (read.outcome != BoundedRead::kRead)
    throw Failure(kUsage, "cannot read --done " + path + ": " + WhyNotRead(read, kLongestDoneFile));
  for (std::size_t start = 0; start < read.bytes.size();) {
    const std::size_t end = std::min(read.bytes.find('\n', start), read.bytes.size());
    std::string line = read.bytes.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.pop_back();
    line.erase(0, line.find_first_not_of(" \t"));
    // A line is one link, or it lists none: text around a link is no sign that its job was done.
    if (!line.empty() && line.front() != '#' && CheckLink(line).empty()) keys.insert(DoneKey(line));
  }
  return keys;
}

// What the list has come to: counts, and the failed jobs' lines. The words a signal leaves are
// kept in parts, so that a job only appends its own line and never rebuilds the whole text.
class Tally {
 public:
  explicit Tally(std::size_t count) : count_(count) {}

  void Succeeded() { ++succeeded_; }
  void Skipped() { ++skipped_; }
  void Failed(const std::string& title, const std::string& why) {
    ++failed_;
    const tempfiles::HoldSignals hold;  // the handler may be reading the lines
    failedLines_ += Line("failed " + title + ": " + why);
    Refresh();
  }

  // The words for a signal during the job `index` (from 0): that job and those after it not run.
  void Before(std::size_t index, const std::string& title) {
    const tempfiles::HoldSignals hold;
    counts_ = Line(Counts(count_ - index));
    const std::size_t after = count_ - index - 1;
    notRun_ = Line(
        "ended by a signal in job " + title + ": " +
        (after > 0 ? "it and the " + std::to_string(after) + " after it not run" : "it not run to its end"));
    Refresh();
  }

  void Summary(std::size_t notRun, const std::string& from) {
    tempfiles::SetLastWords({});
    Say(Counts(notRun));
    std::cerr << failedLines_ << std::flush;
    if (notRun > 0) Say("not run: " + std::to_string(notRun) + " from " + from);
  }

 private:
  void Refresh() {
    if (counts_.empty()) return;
    const std::string_view parts[] = {counts_, failedLines_, notRun_};
    tempfiles::SetLastWords(parts);
  }

  std::string Counts(std::size_t notRun) const {
    std::string counts = std::to_string(count_) + " jobs: " + std::to_string(succeeded_) + " succeeded, " +
                         std::to_string(failed_) + " failed";
    if (skipped_ > 0) counts += ", " + std::to_string(skipped_) + " skipped as done before";
    if (notRun > 0) counts += ", " + std::to_string(notRun) + " not run";
    return counts;
  }

  std::size_t count_, succeeded_ = 0, failed_ = 0, skipped_ = 0;
  std::string failedLines_, counts_, notRun_;
};

// A report line: text that is not UTF-8 (a page's answer may not be) is written with U+FFFD.
std::string Report(const std::string& link, const char* outcome, const JobOutcome& job, double seconds) {
  nlohmann::json line = {{"link", link},
                         {"outcome", outcome},
                         {"answer", job.answer.empty() ? nlohmann::json() : nlohmann::json(job.answer)},
                         {"file", nullptr},
                         {"size", nullptr},
                         {"seconds", seconds},
                         {"exit", job.code}};
  if (!job.file.empty()) {
    line["file"] = job.file;
    struct stat info {};
    if (::stat(job.file.c_str(), &info) == 0) line["size"] = static_cast<long long>(info.st_size);
  }
  return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The waits of --retry: 1 s, 2 s, 4 s...
void WaitBeforeTry(int retry) { std::this_thread::sleep_for(std::chrono::seconds(1LL << retry)); }

}  // namespace

int RunList(const Job& job) {
  const Settings& settings = job.settings;
  const std::vector<std::string>& links = settings.arguments;
  const std::size_t count = links.size();
  const bool list = count > 1;

  ListFile report, done;
  // The links done: those of the file, and those this run does, so that a link given twice runs once.
  std::unordered_set<std::string> doneKeys =
      settings.doneFile.empty() ? std::unordered_set<std::string>() : DoneKeys(settings.doneFile);
  if (!settings.doneFile.empty()) OpenListFile(done, "--done", settings.doneFile);
  if (!settings.reportFile.empty()) OpenListFile(report, "--report", settings.reportFile);
  bool unwritten = false;
  const auto write = [&](ListFile& file, const std::string& option, const std::string& path,
                         const std::string& line) {
    if (file.fd < 0 || AppendLine(file, line)) return;
    if (!unwritten) Say("cannot write " + option + " " + path + ": " + Why());
    unwritten = true;
  };
  const std::string optionFile = OptionFile();

  Tally tally(count);
  std::vector<std::string> ran = {"resolve"};
  int result = kDone;
  for (std::size_t index = 0; index < count; ++index) {
    const std::string& link = links[index];
    const std::string number = "[" + std::to_string(index + 1) + "/" + std::to_string(count) + "]";
    const std::string title = number + " " + link;
    if (doneKeys.contains(DoneKey(link))) {
      Say(title + ": skipped, done before (" + settings.doneFile + ")");
      tally.Skipped();
      write(report, "--report", settings.reportFile, Report(link, "skipped", {}, 0));
      continue;
    }
    if (list) {
      Say(title);
      tally.Before(index, title);
    }
    // A recording holds the links of the jobs that ran, in order: those a replay runs again.
    ran.push_back(link);
    RecordCommand(ran);
    // The options form may have run in another terminal since the last job.
    UseOptionFile(optionFile);
    const auto started = std::chrono::steady_clock::now();
    const auto seconds = [&] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    JobOutcome outcome;
    std::optional<Failure> thrown;
    for (int retry = 0;; ++retry) {
      try {
        outcome = ResolveLink(job, link, list ? title : std::string());
      } catch (const Failure& failure) {
        // The plug-in's state is gone with it: the list ends, and the plug-in is not started again.
        if (failure.code() == kSetupFailure && list) {
          write(report, "--report", settings.reportFile,
                Report(link, "failed", {failure.code(), failure.what(), {}, {}}, seconds()));
          Say(number + " failed: " + link + ": " + failure.what());
          tally.Failed(title, failure.what());
          tally.Summary(count - index - 1, index + 1 < count
                                               ? "[" + std::to_string(index + 2) + "/" +
                                                     std::to_string(count) + "] " + links[index + 1]
                                               : std::string());
          throw Failure(kSetupFailure, "the list ends with job " + title +
                                           ": the plug-in is not loaded again, since its state is gone");
        }
        thrown = failure;
        outcome = {failure.code(), failure.what(), {}, {}};
      }
      if (outcome.code != kNetworkFailure || retry >= settings.retries) break;
      Say((list ? title + ": " : std::string()) + "trying again in " + std::to_string(1 << retry) +
          " s (try " + std::to_string(retry + 2) + " of " + std::to_string(settings.retries + 1) + ")");
      WaitBeforeTry(retry);
    }
    const bool succeeded = outcome.code == kDone;
    write(report, "--report", settings.reportFile,
          Report(link, succeeded ? "succeeded" : "failed", outcome, seconds()));
    if (succeeded) {
      tally.Succeeded();
      // The plug-in's own reading of the link; one it reports with a control byte is not trusted.
      const std::string reported = Utf8FromAnsi(ReportedLink());
      const std::string key = DoneKey(reported.empty() || HasControlByte(reported) ? link : reported);
      if (done.fd >= 0) {
        doneKeys.insert(key);
        doneKeys.insert(DoneKey(link));
      }
      write(done, "--done", settings.doneFile, key);
      continue;
    }
    if (result == kDone) result = outcome.code;
    if (!list) {
      // One link ends as it always has: the failure thrown is said once, by main.
      if (thrown) throw *thrown;
      continue;
    }
    Say(number + " failed: " + link + ": " + outcome.why);
    tally.Failed(title, outcome.why);
  }
  if (list) tally.Summary(0, {});
  if (unwritten && result == kDone) result = kNotSaved;
  return result;
}

}  // namespace zelvo::host

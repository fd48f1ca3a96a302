#include "HttpArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "AddressPolicy.h"
#include "Encoding.h"
#include "Failure.h"
#include "Files.h"
#include "Messages.h"
#include "OptionStore.h"
#include "ServiceConfig.h"

namespace zelvo::host {
namespace {

// The HTTP archive of the run: the one being recorded, or the one whose
// exchanges answer the requests, each once.
struct ArchiveState {
  enum class Mode { kOff, kRecording, kReplaying } mode = Mode::kOff;
  std::string file;
  // Being replayed: the whole archive. Being recorded: all but the exchanges, which are in the
  // file alone.
  Archive archive;
  std::vector<std::string> addresses;  // of the exchanges, as they go on the wire
  std::vector<bool> answered;
  std::size_t captchaAnswersGiven = 0;
  // The file being recorded: open for good, its exchanges counted, and where the text after the
  // last entry starts.
  int fd = -1;
  std::size_t recorded = 0;
  std::size_t bytes = 0;  // of the exchanges recorded, as the archive holds them
  off_t tailAt = 0;
  std::string tail;                    // as the file holds it, blanks included
  std::optional<std::string> failure;  // why recording stopped
};

ArchiveState& State() {
  static ArchiveState state;
  return state;
}

// Whether the recorded option (UTF-8) is the one of that section and name (Windows-1251), which
// are compared as the options file compares them.
bool Names(const RecordedOption& option, const std::string& section, const std::string& name) {
  return SameOptionName(AnsiFromUtf8(option.section), section) &&
         SameOptionName(AnsiFromUtf8(option.name), name);
}

// The archive's value of the option, or the empty optional for one it does not hold; nothing when
// no archive is being replayed. A replay is sealed: an archive without options (a browser's, or a
// run that ended before the plug-in read any) leaves the plug-in its defaults, never the
// replaying user's own choices.
std::optional<std::optional<std::string>> ReplayedOption(const std::string& section,
                                                         const std::string& name) {
  const ArchiveState& state = State();
  if (state.mode != ArchiveState::Mode::kReplaying) return std::nullopt;
  if (!state.archive.options) return std::optional<std::string>();
  for (const RecordedOption& option : *state.archive.options)
    if (Names(option, section, name)) return std::optional<std::string>(AnsiFromUtf8(option.value));
  return std::optional<std::string>();
}

// An option the plug-in read, with its value when it had one.
void RecordOption(const std::string& section, const std::string& name,
                  const std::optional<std::string>& value) {
  ArchiveState& state = State();
  if (state.mode != ArchiveState::Mode::kRecording || !value) return;
  for (RecordedOption& option : *state.archive.options)
    if (Names(option, section, name)) {
      option.value = Utf8FromAnsi(*value);
      return;
    }
  state.archive.options->push_back({Utf8FromAnsi(section), Utf8FromAnsi(name), Utf8FromAnsi(*value)});
}

// The archive whole with no exchange yet, through a new file renamed into place: a link planted
// at the path is replaced, never written through. The file stays open, to grow by each exchange;
// false with errno set.
bool StartRecording(ArchiveState& state) {
  const HarFrame frame = FrameOf(state.archive, 0);
  // It may hold a password and the answers the user typed: for the user's eyes only.
  state.fd = NewFileInPlace(state.file, frame.head + frame.tail);
  if (state.fd < 0) return false;
  state.tailAt = static_cast<off_t>(frame.head.size());
  state.tail = frame.tail;
  return true;
}

// A write failed (errno says why): nothing more is recorded, and the run says so as it ends.
void Stop(ArchiveState& state) {
  state.failure = "cannot write " + state.file + ": " + std::strerror(errno) + " (it holds the first " +
                  std::to_string(state.recorded) + " exchanges)";
  state.mode = ArchiveState::Mode::kOff;
}

// Writes `entry` (empty for none) over the text after the last entry, and that text again after
// it, so that the file is a whole archive before and after: the time it takes grows with the entry
// alone. Room is reserved first, so that a full disk leaves the earlier archive as it was; a text
// shorter than the one it replaces is made up with blanks, which JSON passes over. A failure stops
// the recording, and is said when the run ends. A kill in the middle of the one write, rare as it
// is, would leave the entry cut: the file is never written twice over for that.
void WriteAfterEntries(ArchiveState& state, const std::string& entry) {
  const std::size_t recorded = state.recorded + (entry.empty() ? 0 : 1);
  std::string text = entry + FrameOf(state.archive, recorded).tail;
  if (text.size() < state.tail.size()) text.append(state.tail.size() - text.size(), ' ');
  // Where the file system cannot reserve, the write itself finds the disk full: the old text is
  // put back over what it wrote.
  if (::fallocate(state.fd, FALLOC_FL_KEEP_SIZE, state.tailAt, static_cast<off_t>(text.size())) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS)
    return Stop(state);
  for (std::size_t written = 0; written < text.size();) {
    const ssize_t n = ::pwrite(state.fd, text.data() + written, text.size() - written,
                               state.tailAt + static_cast<off_t>(written));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      const int error = errno;
      if (::pwrite(state.fd, state.tail.data(), state.tail.size(), state.tailAt) ==
          static_cast<ssize_t>(state.tail.size())) {
        [[maybe_unused]] const int cut =
            ::ftruncate(state.fd, state.tailAt + static_cast<off_t>(state.tail.size()));
      }
      errno = error;
      return Stop(state);
    }
    written += static_cast<std::size_t>(n);
  }
  state.tailAt += static_cast<off_t>(entry.size());
  state.tail = text.substr(entry.size());
  state.recorded = recorded;
  state.bytes += entry.size();
}

}  // namespace

void UseArchive(const std::string& recordFile, const std::string& replayFile,
                const std::vector<std::string>& command) {
  ArchiveState& state = State();
  if (!recordFile.empty()) {
    // Found out before the job, not after it: the run may take a captcha and a long download.
    const std::filesystem::path folder = std::filesystem::absolute(recordFile).parent_path();
    if (access(folder.c_str(), W_OK) != 0)
      throw Failure(kUsage,
                    "cannot record into " + recordFile + ": its folder " + folder.string() + " " +
                        (errno == ENOENT ? "does not exist"
                                         : std::string("cannot take it (") + std::strerror(errno) + ")"));
    // A recording replaces a file of its name; a device, a FIFO or a folder is no place for one.
    struct stat info {};
    if (::stat(recordFile.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
      throw Failure(kUsage, "cannot record into " + recordFile + ": it is " +
                                FileKind(info.st_mode & S_IFMT) + ", not a file");
    state = {};
    state.mode = ArchiveState::Mode::kRecording;
    state.file = recordFile;
    state.archive.command = command;
    state.archive.creatorVersion = kProjectVersion;
    state.archive.options.emplace();
    // Made at once, so that the file at that path is this run's whatever ends it, and a path
    // that cannot take it is found out now.
    if (!StartRecording(state)) {
      const std::string why = std::strerror(errno);
      state = {};  // nothing was recorded, and nothing is left to save as the run ends
      throw Failure(kUsage, "cannot write " + recordFile + ": " + why);
    }
    return;
  }
  if (replayFile.empty()) return;
  const BoundedRead read = ReadRegularFile(replayFile, kArchiveLimit);
  const std::string cannot = "cannot replay " + replayFile + ": ";
  if (read.outcome != BoundedRead::kRead) throw Failure(kUsage, cannot + WhyNotRead(read, kArchiveLimit));
  try {
    state = {};
    state.archive = ReadHar(read.bytes);
    state.mode = ArchiveState::Mode::kReplaying;
    state.file = replayFile;
  } catch (const ArchiveError& error) {
    throw Failure(kUsage, cannot + error.what());
  }
  state.answered.assign(state.archive.exchanges.size(), false);
  for (const Exchange& exchange : state.archive.exchanges)
    state.addresses.push_back(ComparableAddress(exchange.url));
}

void RecordCommand(const std::vector<std::string>& command) {
  ArchiveState& state = State();
  if (state.mode == ArchiveState::Mode::kRecording) state.archive.command = command;
}

const std::vector<std::string>& ReplayedCommand() { return State().archive.command; }

bool Recording() { return State().mode == ArchiveState::Mode::kRecording; }
bool Replaying() { return State().mode == ArchiveState::Mode::kReplaying; }

const Exchange* ReplayedExchange(const std::string& method, const std::string& address) {
  ArchiveState& state = State();
  const std::string wanted = ComparableAddress(address);
  const auto next = [&](const std::string& recordedMethod) -> const Exchange* {
    for (std::size_t i = 0; i < state.archive.exchanges.size(); ++i) {
      const Exchange& exchange = state.archive.exchanges[i];
      if (state.answered[i] || exchange.method != recordedMethod || state.addresses[i] != wanted) continue;
      state.answered[i] = true;
      return &exchange;
    }
    return nullptr;
  };
  const Exchange* found = next(method);
  if (!found && method == "HEAD") found = next("GET");
  return found;
}

void RecordExchange(Exchange exchange) {
  ArchiveState& state = State();
  if (state.mode != ArchiveState::Mode::kRecording) return;
  exchange.url = ComparableAddress(exchange.url);
  // Every recording must replay: a body over 16 MiB, as a download's is, or one that would take
  // the archive past what a replay reads, is not kept, and the archive and the user are told.
  // A body over the limit is not written out only to be measured.
  const bool small = exchange.body.size() <= kKeptLimit;
  std::string entry = small ? EntryText(exchange, state.recorded) : std::string();
  if (exchange.bodyKept && (!small || state.bytes + entry.size() > kArchiveLimit - (1 << 20))) {
    Say("the recording keeps " + exchange.method + " " + exchange.url + " without its body of " +
        std::to_string(exchange.body.size()) +
        " bytes: a recording keeps a body up to 16 MiB, and 64 MiB in all, so that it replays");
    exchange.bodyKept = false;
    exchange.wholeSize = exchange.body.size();
    exchange.body.clear();
    entry = EntryText(exchange, state.recorded);
  }
  // Written at once, so that a run ended by a signal leaves the exchanges that completed.
  WriteAfterEntries(state, entry);
}

std::optional<std::string> ReplayedCaptchaAnswer() {
  ArchiveState& state = State();
  if (state.mode != ArchiveState::Mode::kReplaying ||
      state.captchaAnswersGiven >= state.archive.captchaAnswers.size())
    return std::nullopt;
  return state.archive.captchaAnswers[state.captchaAnswersGiven++];
}

void RecordCaptchaAnswer(const std::string& answer) {
  if (Recording()) State().archive.captchaAnswers.push_back(answer);
}

std::optional<std::string> OptionOfTheRun(const std::string& section, const std::string& name) {
  const std::optional<std::optional<std::string>> replayed = ReplayedOption(section, name);
  const std::optional<std::string> value = replayed ? *replayed : ReadOption(section, name);
  RecordOption(section, name, value);
  return value;
}

std::optional<std::string> SaveRecording() {
  ArchiveState& state = State();
  if (state.mode != ArchiveState::Mode::kRecording) return state.failure;
  try {
    // The captcha answers and the options as the run ended.
    WriteAfterEntries(state, {});
    if (!state.failure && ::fsync(state.fd) != 0) Stop(state);
  } catch (const std::exception& error) {
    state.failure = "cannot write " + state.file + ": " + error.what();
  }
  return state.failure;
}

}  // namespace zelvo::host

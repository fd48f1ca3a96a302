#include "HttpArchive.h"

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
  Archive archive;
  std::vector<std::string> addresses;  // of the exchanges, as they go on the wire
  std::vector<bool> answered;
  std::size_t captchaAnswersGiven = 0;
  std::size_t bytes = 0;  // of the exchanges being recorded, as the archive holds them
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
    state = {ArchiveState::Mode::kRecording, recordFile, {}, {}, {}, 0};
    state.archive.command = command;
    state.archive.creatorVersion = kProjectVersion;
    state.archive.options.emplace();
    // Written at once, so that the file at that path is this run's whatever ends it, and a path
    // that cannot take it is found out now.
    if (const std::optional<std::string> problem = SaveRecording()) throw Failure(kUsage, *problem);
    return;
  }
  if (replayFile.empty()) return;
  const BoundedRead read = ReadRegularFile(replayFile, kArchiveLimit);
  const std::string cannot = "cannot replay " + replayFile + ": ";
  if (read.outcome != BoundedRead::kRead) throw Failure(kUsage, cannot + WhyNotRead(read, kArchiveLimit));
  try {
    state = {ArchiveState::Mode::kReplaying, replayFile, ReadHar(read.bytes), {}, {}, 0};
  } catch (const ArchiveError& error) {
    throw Failure(kUsage, cannot + error.what());
  }
  state.answered.assign(state.archive.exchanges.size(), false);
  for (const Exchange& exchange : state.archive.exchanges)
    state.addresses.push_back(ComparableAddress(exchange.url));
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
  exchange.url = ComparableAddress(exchange.url);
  // Every recording must replay: a body over 16 MiB, as a download's is, or one that would take
  // the archive past what a replay reads, is not kept, and the archive and the user are told.
  ArchiveState& state = State();
  // A body over the limit is not written out only to be measured.
  const bool small = exchange.body.size() <= kKeptLimit;
  std::size_t bytes = small ? EntryBytes(exchange) : 0;
  if (exchange.bodyKept && (!small || state.bytes + bytes > kArchiveLimit - (1 << 20))) {
    Say("the recording keeps " + exchange.method + " " + exchange.url + " without its body of " +
        std::to_string(exchange.body.size()) +
        " bytes: a recording keeps a body up to 16 MiB, and 64 MiB in all, so that it replays");
    exchange.bodyKept = false;
    exchange.body.clear();
    bytes = EntryBytes(exchange);
  }
  state.bytes += bytes;
  state.archive.exchanges.push_back(std::move(exchange));
  // Written after each exchange too, so that a run ended by a signal leaves the exchanges that
  // completed; a failure here is said when the run ends, if the last write fails as well.
  SaveRecording();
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
  const ArchiveState& state = State();
  if (state.mode != ArchiveState::Mode::kRecording) return std::nullopt;
  try {
    // It may hold a password and the answers the user typed: for the user's eyes only.
    if (!WriteWholeFile(state.file, HarText(state.archive), S_IRUSR | S_IWUSR))
      return "cannot write " + state.file + ": " + std::strerror(errno);
  } catch (const std::exception& error) {
    return "cannot write " + state.file + ": " + error.what();
  }
  return std::nullopt;
}

}  // namespace zelvo::host

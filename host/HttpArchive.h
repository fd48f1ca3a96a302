// Recording and replaying a run's HTTP exchanges as an HTTP archive (HAR 1.2, the format that
// browsers' developer tools export): --record writes every exchange, with the user's own answers
// in fields of this host's ("_captchaAnswers", "_options"); --replay answers every request from
// such a file and makes none on the network.
#pragma once

#include <optional>
#include <string>

namespace zelvo::host {

// Records into `recordFile`, or replays from `replayFile` (read whole here: a Failure says why it
// cannot be), or neither when both are empty.
void UseArchive(const std::string& recordFile, const std::string& replayFile);

// Writes the recording, whole or not at all, however the run ended; why it could not, or
// nothing (also when nothing was recorded).
std::optional<std::string> SaveRecording();

}  // namespace zelvo::host

// Recording and replaying a run's HTTP exchanges as an HTTP archive (HarFormat.h): --record
// writes every exchange, with the captcha answers and the options in force; --replay answers
// every request from such a file, each recorded exchange once and in order, and makes none on
// the network.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "HarFormat.h"

namespace zelvo::host {

// Records into `recordFile`, or replays from `replayFile`, which is read here (a Failure says why
// it cannot be), or neither when both are empty. `command` is the run's command and arguments.
void UseArchive(const std::string& recordFile, const std::string& replayFile,
                const std::vector<std::string>& command);

// The command and arguments a recording keeps from now on, as a list's jobs start: a link skipped
// or not reached is none of the archive's, so that a replay without links runs what it holds.
void RecordCommand(const std::vector<std::string>& command);

// The command and arguments of the archive being replayed (its "_command"), or none.
const std::vector<std::string>& ReplayedCommand();

bool Recording();
bool Replaying();

// The next exchange not yet answered for the request: the method and the address (compared as
// they go on the wire); a HEAD takes a GET's when none was recorded for it, as a browser's
// archive has none. Null when the archive holds none.
const Exchange* ReplayedExchange(const std::string& method, const std::string& address);
void RecordExchange(Exchange exchange);

// The next captcha answer of the archive being replayed, in UTF-8.
std::optional<std::string> ReplayedCaptchaAnswer();
void RecordCaptchaAnswer(const std::string& answer);

// An option as the run reads it (Windows-1251, as the plug-in reads it): from the options file,
// or from the options of the archive being replayed, which stand in for the file so that the
// replay meets the same choices (an archive without them leaves the plug-in its defaults); the
// archive being recorded keeps it.
std::optional<std::string> OptionOfTheRun(const std::string& section, const std::string& name);

// Writes the recording, whole or not at all, however the run ended: why it could not, or
// nothing (also when nothing is being recorded).
std::optional<std::string> SaveRecording();

}  // namespace zelvo::host

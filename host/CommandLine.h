// zelvo-host's command line: the options, and the command with its arguments (Commands.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Http.h"

namespace zelvo::host {

struct Command;

struct Settings {
  const Command* command = nullptr;
  std::vector<std::string> arguments;  // the command's, in its order
  std::string plugin;
  bool debug = false;
  std::string pluginDir;
  HttpSettings http;
  std::optional<std::string> captchaAnswer;
  std::string downloadDir;
  std::string optionFile;
  // Where the calls across the plug-in's boundary are traced: empty for standard error; nothing
  // when they are not.
  std::optional<std::string> trace;
  std::string recordFile;  // the HTTP archive to write, or empty
  std::string replayFile;  // the HTTP archive to answer every request from, or empty
  // resolve's list: the JSON Lines report, the file of links done, the retries of a job that
  // failed on the network.
  std::string reportFile;
  std::string doneFile;
  int retries = 0;
};

// The settings, or nothing when the help was asked for and printed. A usage error throws a
// Failure with kUsage, before anything else happens.
std::optional<Settings> ParseCommandLine(int argc, char** argv);

// --captcha-answer answers one captcha: a list is refused with it (a Failure with kUsage).
void CheckOneAnswer(const Settings& settings);

}  // namespace zelvo::host

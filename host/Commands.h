// zelvo-host's commands: one handler each, in one table that the command line and the run share.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Failure.h"
#include "PluginLibrary.h"

namespace zelvo::host {

// What a command works with: the settings, the plug-in after PlgInit, and PlgInit's answers.
struct Job {
  const Settings& settings;
  const Plugin& plugin;
  std::vector<std::string> initAnswers;
};

struct CommandArgument {
  const char* name;
  std::string help;
  std::string (*check)(const std::string&);  // why the value is refused, or empty; may be null
  bool many = false;                         // the last one may be given any number of times
};

struct Command {
  const char* name;
  const char* summary;
  std::vector<CommandArgument> arguments;
  int (*run)(const Job&);  // the exit code; a failure throws
  // A command that needs no plug-in runs alone, in the place of `run`.
  int (*runAlone)(const Settings&) = nullptr;
};

// How one job of resolve ended: its exit code alone, the line that says why it failed, its last
// answer (UTF-8), and the file it saved.
struct JobOutcome {
  int code = kDone;
  std::string why;
  std::string answer;
  std::string file;
};

// One job of resolve, as the download manager runs it: the direct link, the download into a file
// of its own, the success hook that may name it, and the file kept under a free name. `heading`
// is shown above its captcha. A failure of the download, or of the plug-in, throws.
JobOutcome ResolveLink(const Job& job, const std::string& link, const std::string& heading);

// The commands of the command line, in the order of the help.
std::span<const Command> Commands();
// --version without a command.
const Command& VersionCommand();

// Loads the plug-in, tries its folders, calls PlgInit, runs the command and PlgDestroy.
int Run(const Settings& settings);

}  // namespace zelvo::host

#include "Commands.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "Answer.h"
#include "Download.h"
#include "Encoding.h"
#include "Failure.h"
#include "Folders.h"
#include "Glosses.h"
#include "HostEntries.h"
#include "Http.h"
#include "HttpArchive.h"
#include "JobLink.h"
#include "JobList.h"
#include "Messages.h"
#include "OptionStore.h"
#include "Pictures.h"
#include "PluginPaths.h"
#include "Sanitize.h"
#include "ServiceConfig.h"
#include "ServiceHosts.h"
#include "TempFiles.h"
#include "Trace.h"

namespace zelvo::host {
namespace {

void PrintAnswers() {
  for (const std::string& answer : TakeAnswers()) PrintAnswer(Utf8FromAnsi(answer));
}

int Options(const Job& job) {
  // Refused before the form: the choices could only be lost, or replace a file not understood.
  if (const std::optional<std::string> problem = OptionFileProblem())
    throw Failure(kNotSaved, "the choices cannot be saved: " + *problem);
  job.plugin.PlgGetOptions();
  PrintAnswers();
  const OptionSaves saves = TakeOptionSaves();
  if (saves.cancelled) throw Failure(kCancelled, *saves.cancelled + "; nothing was saved");
  if (saves.pending.empty()) return kDone;
  // The plug-in stores each choice on its own; they are saved as one file, or not at all.
  if (const std::optional<std::string> failure = SaveOptions(saves.pending))
    throw Failure(kNotSaved, "the choices were not saved: " + *failure);
  Say("the choices were saved in " + OptionFile());
  return kDone;
}

int About(const Job& job) {
  job.plugin.PlgGetAbout();  // its text comes through ShowMsg, on standard output
  PrintAnswers();
  return kDone;
}

// Fields of a "|"-separated answer, each split again at line feeds, without empty ones.
std::vector<std::string> Fields(const std::string& text) {
  std::vector<std::string> fields;
  std::istringstream bars(text);
  for (std::string field; std::getline(bars, field, '|');) {
    std::istringstream lines(field);
    for (std::string line; std::getline(lines, line);)
      if (!line.empty()) fields.push_back(line);
  }
  return fields;
}

// PlgInit's answer is the link masks and a fixed numeric field; PlgInfo's is "AUTHOR|VERSION".
int Info(const Job& job) {
  for (const std::string& answer : job.initAnswers) {
    const std::string masks = Utf8FromAnsi(answer.substr(0, answer.rfind('|')));
    for (const std::string& mask : Fields(masks)) std::cout << "link mask: " << Shown(mask) << "\n";
  }
  job.plugin.PlgInfo();
  for (const std::string& answer : TakeAnswers()) {
    const std::string text = Utf8FromAnsi(answer);
    const std::size_t bar = text.find('|');
    if (bar == std::string::npos) {
      std::cout << "information: " << Shown(text) << "\n";
    } else {
      std::cout << "author: " << Shown(text.substr(0, bar)) << "\n"
                << "version: " << Shown(text.substr(bar + 1)) << "\n";
    }
  }
  std::cout.flush();
  return kDone;
}

int OnSuccess(const Job& job) {
  // The hook looks at the finished download: a path that names none is a mistake of the command
  // line, not a hook that proposes nothing.
  if (std::error_code error; !std::filesystem::is_regular_file(job.settings.arguments[0], error))
    throw Failure(kUsage, "on-success: " + job.settings.arguments[0] + " is no finished download: " +
                              (error ? error.message() : "not a file") + " (zelvo-host --help tells more)");
  job.plugin.PlgOnSuccess(0, 0,
                          PathForPlugin(job.settings.arguments[0], "the finished download's path").c_str());
  bool proposed = false;
  for (const std::string& answer : TakeAnswers())
    if (const std::optional<std::string> path = ProposedPath(answer)) {
      PrintAnswer(*path);
      proposed = true;
    }
  if (proposed) return kDone;
  Say("no name proposed: the hook proposes the name of the page that a job of this run read");
  return kNoAnswer;
}

// The failed download's content, as the download manager hands it over. The hook looks only at
// files of less than 1024 bytes; a larger one is read up to a bound, and a special file (a FIFO,
// /dev/zero) or a folder is refused before it can block or fill memory.
std::string ReadFailedDownload(const std::string& file) {
  BoundedRead read = ReadRegularFile(file, 1 << 20);
  if (read.outcome == BoundedRead::kRead) return std::move(read.bytes);
  throw Failure(kUsage, "cannot read " + file + ": " +
                            (read.outcome == BoundedRead::kTooLarge
                                 ? "larger than 1 MiB, and the hook reads less than 1024 bytes"
                                 : WhyNotRead(read, 1 << 20)));
}

int OnError(const Job& job) {
  const std::string content = ReadFailedDownload(job.settings.arguments[1]);
  job.plugin.PlgOnError(0, AnsiFromUtf8(job.settings.arguments[0]).c_str(), content.c_str());
  PrintAnswers();
  return kDone;
}

int Version(const Job& job) {
  std::cout << "zelvo-host " << kProjectVersion << "\n";
  job.plugin.PlgInfo();
  for (const std::string& answer : TakeAnswers())
    PrintAnswer("plug-in " + job.plugin.file + ": " + Utf8FromAnsi(answer));
  return kDone;
}

// Why the plug-in cannot be given the folder, or the folder cannot take files (it is made when
// missing); nothing when it can be used.
std::optional<std::string> UnusableFolder(const Plugin& plugin, const std::string& folder) {
  if (std::optional<std::string> why = FolderProblem(plugin.windowsPaths, folder)) return why;
  return CheckFolder(folder);
}

// The plug-in names its files in Windows-1251, and asks for a picture as "address|path": a
// folder that either cannot carry would send its files somewhere else.
std::optional<std::string> PluginFolderProblem(const Plugin& plugin, const std::string& folder) {
  if (folder.find('|') != std::string::npos)
    return "\"|\" cannot be part of it, since the plug-in's requests use it to part an address from a path";
  if (Utf8FromAnsi(AnsiFromUtf8(folder)) != folder)
    return "its name holds a letter that Windows-1251, the plug-in's code page, lacks (--plugin-dir chooses "
           "another)";
  return UnusableFolder(plugin, folder);
}

// In debug mode the plug-in keeps copies of the pages it read; the user is told where.
void TellPageCopies(const std::string& folder) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("ZelvoDisk") && name.ends_with(".html")) {
      Say("debug mode: the plug-in's copies of the pages it read (ZelvoDisk*.html) are in " + folder);
      return;
    }
  }
}

// A copy of an archive to attach to a bug report: what it removed, a line each.
int Sanitize(const Settings& settings) {
  for (const std::string& line : SanitizeArchive(settings.arguments[0], settings.arguments[1]))
    std::cout << "removed: " << Shown(line) << "\n";
  std::cout << "written: " << Shown(settings.arguments[1]) << "\n" << std::flush;
  return kDone;
}

const std::vector<Command>& Table() {
  static const std::vector<Command> commands = {
      {"resolve",
       "LINK...: resolve each file page's link to a direct link, one job after another through one "
       "loaded plug-in (--input adds a file of links)",
       {{"LINK",
         "http://[PASSWORD@]" + std::string(kServiceHost) +
             "/disk/NAME.html (https without a password); several make a list",
         &CheckLink, true}},
       &RunList},
      {"options",
       "show the plug-in's options form (the mirrors to avoid) and save the choices",
       {},
       &Options},
      {"about", "show the plug-in's about text", {}, &About},
      {"info", "print the plug-in's link masks and information", {}, &Info},
      {"on-success",
       "PATH: run the finished-download hook for the file at PATH; it proposes the name of the page "
       "that a job of the same run read, so alone it proposes none (resolve --download shows it at work)",
       {{"PATH", "", nullptr}},
       &OnSuccess},
      {"on-error",
       "TEXT FILE: run the failed-download hook with TEXT and FILE's content",
       {{"TEXT", "", nullptr}, {"FILE", "", nullptr}},
       &OnError},
      {"sanitize",
       "IN.har OUT.har: copy a recording without its password, captcha answers, cookies and downloaded "
       "file (but its first 1024 bytes and its size), to attach to a bug report; it still replays",
       {{"IN.har", "", nullptr}, {"OUT.har", "", nullptr}},
       nullptr,
       &Sanitize},
  };
  return commands;
}

}  // namespace

JobOutcome ResolveLink(const Job& job, const std::string& given, const std::string& heading) {
  const std::string link = AnsiFromUtf8(PluginLink(given));
  ConfigureEntries({job.settings.captchaAnswer, link, heading});
  const HttpSession session(job.settings.http);
  job.plugin.PlgGetDirectLink(link.c_str());
  const std::vector<std::string> answers = TakeAnswers();
  JobOutcome outcome;
  for (const std::string& answer : answers) {
    outcome.answer = Utf8FromAnsi(answer);
    PrintAnswer(outcome.answer);
    Say(GlossOfAnswer(outcome.answer));
  }
  const hostkit::Answer last = hostkit::ParseAnswer(answers.empty() ? std::string() : answers.back());
  if (last.kind != hostkit::Answer::kDirectLink) {
    // The failed request has been reported where it failed.
    if (NetworkFailed()) return {kNetworkFailure, NetworkFailure(), outcome.answer, {}};
    if (!answers.empty()) return {kFailureAnswer, GlossOfAnswer(outcome.answer), outcome.answer, {}};
    if (!CaptchaUnanswered().empty()) return {kNoAnswer, CaptchaUnanswered(), {}, {}};
    Say("no answer: the page was not a file page the plug-in knows, or its start link led to no "
        "usable address; the job log above shows where it stopped");
    return {kNoAnswer, "no answer", {}, {}};
  }
  const std::string& folder = job.settings.downloadDir;
  if (folder.empty()) return outcome;

  const std::unique_ptr<TemporaryFile> file = FetchFile(last.address, folder);
  // As a download manager does, the hook sees the file where it arrived and may propose its
  // name; without a proposal it takes the answer's name. Either way the name is made free.
  std::string name = DownloadName(Utf8FromAnsi(last.name), Utf8FromAnsi(last.address));
  // The download is complete: a plug-in that dies in its hook, even one that takes zelvo-host
  // down with it, must not take the file along. It keeps the answer's name.
  tempfiles::KeepAs(file->path(), folder + "/" + FitName(folder, name));
  try {
    job.plugin.PlgOnSuccess(0, 0, PathForPlugin(file->path(), "the finished download's path").c_str());
  } catch (const Failure&) {
    KeepFile(*file, folder, name);
    throw;
  }
  // The proposal names the file, never its folder: the download stays where the user asked.
  for (const std::string& proposal : TakeAnswers())
    if (const std::optional<std::string> path = ProposedPath(proposal))
      if (const std::string proposed = FinalName(*path); !proposed.empty()) name = proposed;
  outcome.file = KeepFile(*file, folder, name);
  return outcome;
}

std::span<const Command> Commands() { return Table(); }

const Command& VersionCommand() {
  static const Command version = {
      "version", "print this host's version and the plug-in's information", {}, &Version};
  return version;
}

// The links of a replay that names none: those its archive was recorded with.
std::vector<std::string> ReplayedLinks(const std::string& replayFile) {
  const std::vector<std::string>& command = ReplayedCommand();
  if (command.size() < 2 || command[0] != "resolve")
    throw Failure(kUsage, "cannot replay " + replayFile +
                              " without a link: its archive names no resolve run's links (give LINK)");
  std::vector<std::string> links(command.begin() + 1, command.end());
  for (const std::string& link : links)
    if (const std::string why = CheckLink(link); !why.empty())
      throw Failure(kUsage, "cannot replay " + replayFile + ": its archive's link " + why);
  return links;
}

int Run(const Settings& given) {
  if (given.command->runAlone) return given.command->runAlone(given);
  Settings settings = given;
  if (settings.trace) StartTrace(*settings.trace);
  std::vector<std::string> command = {settings.command->name};
  command.insert(command.end(), settings.arguments.begin(), settings.arguments.end());
  UseArchive(settings.recordFile, settings.replayFile, command);
  if (std::string_view(settings.command->name) == "resolve" && settings.arguments.empty()) {
    settings.arguments = ReplayedLinks(settings.replayFile);
    CheckOneAnswer(settings);
  }
  const Plugin plugin = Traced(LoadPlugin(settings.plugin));
  std::string folder = settings.pluginDir.empty()
                           ? NeededFolder(CacheFolder(), "the plug-in's files", "--plugin-dir")
                           : settings.pluginDir;
  // Both folders are tried before the job: a captcha picture that cannot be stored would
  // otherwise end as a wrong code, and a download as lost work.
  if (const std::optional<std::string> why = PluginFolderProblem(plugin, folder))
    throw Failure(kSetupFailure, "the plug-in's folder " + folder + " cannot be used: " + *why);
  if (!settings.downloadDir.empty())
    if (const std::optional<std::string> why = UnusableFolder(plugin, settings.downloadDir))
      throw Failure(kSetupFailure, "cannot download into " + settings.downloadDir + ": " + *why);
  ConfigurePluginPaths(folder, settings.downloadDir, plugin.windowsPaths);
  if (!folder.ends_with('/')) folder += '/';  // the plug-in appends file names directly
  UseOptionFile(NeededFolder(settings.optionFile, "the plug-in's options", "--options-file"));
  ConfigureEntries({settings.captchaAnswer, {}, {}});

  // Blocks a plug-in never released go with the run, however it ends.
  struct BlocksGo {
    ~BlocksGo() { ReleaseBlocks(); }
  } blocksGo;
  const HostCallbacks host = Traced(
      HostCallbacks{&HostGetPage, &HostPostPage, &HostLog, &HostGetProc, &HostSaveFile, &HostSetResult});
  plugin.PlgInit(host.HostGetPage, host.HostPostPage, host.HostLog, host.HostGetProc, host.HostSaveFile,
                 host.HostSetResult, settings.debug ? 1u : 0u,
                 PathForPlugin(folder, "the plug-in's folder").c_str());
  const Job job = {settings, plugin, TakeAnswers()};
  const int result = settings.command->run(job);
  plugin.PlgDestroy();
  // The plug-in stores options from its form; should it store any elsewhere, they are kept too,
  // in one replacement of the file.
  if (const OptionSaves saves = TakeOptionSaves(); !saves.pending.empty())
    if (const std::optional<std::string> failure = SaveOptions(saves.pending))
      Say("the plug-in's options were not saved: " + *failure);
  if (settings.debug) TellPageCopies(folder);
  return result;
}

}  // namespace zelvo::host

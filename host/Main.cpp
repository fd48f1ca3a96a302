// zelvo-host: a host for the plug-in on the command line. It loads the plug-in, plays the
// download manager's part of the ABI with real HTTP, and prints the plug-in's answers.
#include <curl/curl.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Answer.h"
#include "Download.h"
#include "Encoding.h"
#include "Failure.h"
#include "Folders.h"
#include "Glosses.h"
#include "HostEntries.h"
#include "Http.h"
#include "Messages.h"
#include "OptionStore.h"
#include "PluginLibrary.h"

namespace zelvo::host {
namespace {

constexpr const char* kVersion = "zelvo-host 1.0";

struct Settings {
  std::string command;
  std::vector<std::string> arguments;
  std::string plugin = ZT_PLUGIN_PATH;
  bool debug = false;
  bool version = false;
  std::string pluginDir;
  HttpSettings http;
  std::optional<std::string> captchaAnswer;
  std::string downloadDir;
  std::string optionFile = DefaultOptionFile();
};

const std::string kFooter = std::string(R"(
Exit codes:
  0   done: resolve gave a direct link (and the download, if asked, was saved)
  1   resolve: the plug-in answered with a failure (its meaning follows on standard error)
  2   resolve: no answer; on-success: no name proposed
  3   resolve: a request failed on the network and no direct link came
  4   the direct link came but the download failed (network, HTTP status, disk), or the
      options or the answers could not be written
  64  the command line is wrong (the line says what)
  70  the plug-in cannot be loaded, its helper is missing, it died, or a folder cannot be used

A file protected by a password takes it in the link: http://PASSWORD@)") +
                            ZT_SERVICE_HOST + R"(/disk/NAME.html

A captcha is shown on the controlling terminal and answered there, even when standard input or
output is redirected; without a terminal, give --captcha-answer.

options reads its choices from standard input, whether a terminal or a pipe: numbers toggle the
boxes (a ticked box allows the mirror), an empty line saves, "q" or the end of input cancels:
  printf '1 3\n\n' | zelvo-host options      rules out the mirrors a and c

on-error acts only in debug mode (--debug), for the error text "Downloaded html" exactly, and for
a FILE of less than 1024 bytes: it explains a server error page or an HTTP 416 in the job log.
)";

// HOST:PORT, the port from 1 to 65535.
std::string CheckServiceAt(const std::string& value) {
  const std::size_t colon = value.rfind(':');
  const std::string port = colon == std::string::npos ? "" : value.substr(colon + 1);
  const bool digits =
      !port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos;
  if (colon == 0 || !digits || std::stoi(port) < 1 || std::stoi(port) > 65535)
    return "must be HOST:PORT, with a port from 1 to 65535";
  return {};
}

std::string CheckTimeout(const std::string& value) {
  char* end = nullptr;
  const double seconds = std::strtod(value.c_str(), &end);
  if (value.empty() || *end != '\0' || !(seconds > 0) || seconds > 86400)
    return "must be a positive number of seconds (at most a day)";
  return {};
}

// The settings, or nothing when the help was asked for and printed. A usage error throws a
// Failure with kUsage.
std::optional<Settings> Parse(int argc, char** argv) {
  Settings settings;
  CLI::App app("zelvo-host: a host on the command line for the ZelvoDiskTrumo plug-in.", "zelvo-host");
  app.footer(kFooter);
  app.fallthrough();
  app.add_flag("--version", settings.version, "print this host's version and the plug-in's information");
  app.add_option("--plugin", settings.plugin,
                 "the plug-in: a native library, or the 32-bit DLL (run under Wine)")
      ->type_name("PATH")
      ->default_str(ZT_PLUGIN_PATH)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_flag("--debug", settings.debug, "debug mode (1): more job log, page copies, the error hook");
  app.add_option("--plugin-dir", settings.pluginDir, "the plug-in's folder")
      ->type_name("DIR")
      ->default_str("$XDG_CACHE_HOME/zelvo-host")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_option("--service-at", settings.http.serviceAt,
                 "send every request for the service's hosts (site, legacy name, mirrors) to HOST:PORT, "
                 "and no request anywhere else")
      ->type_name("HOST:PORT")
      ->check(CheckServiceAt)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  auto* captcha = app.add_option("--captcha-answer", "answer the captcha with TEXT instead of asking")
                      ->type_name("TEXT")
                      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_option("--download", settings.downloadDir,
                 "after a direct link, download the file into DIR (never replacing a file there) and let "
                 "the success hook name it")
      ->type_name("DIR")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_option("--timeout", settings.http.timeoutSeconds,
                 "the longest wait to connect, and the longest stall of a transfer (not its whole length)")
      ->type_name("SECONDS")
      ->check(CheckTimeout)
      ->default_str("30")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_option("--options-file", settings.optionFile, "the INI file of the plug-in's options")
      ->type_name("PATH")
      ->default_str("$XDG_CONFIG_HOME/zelvo-host/options.ini")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

  std::string link, path, errorText, file;
  app.add_subcommand("resolve", "LINK: resolve a file page's link to a direct link")
      ->add_option("LINK", link, "http(s)://[PASSWORD@]" + std::string(ZT_SERVICE_HOST) + "/disk/NAME.html")
      ->required();
  app.add_subcommand("options",
                     "show the plug-in's options form (the mirrors to avoid) and save the choices");
  app.add_subcommand("about", "show the plug-in's about text");
  app.add_subcommand("info", "print the plug-in's link masks and information");
  app.add_subcommand("on-success", "PATH: run the finished-download hook for the file at PATH")
      ->add_option("PATH", path)
      ->required();
  auto* onError =
      app.add_subcommand("on-error", "TEXT FILE: run the failed-download hook with TEXT and FILE's content");
  onError->add_option("TEXT", errorText)->required();
  onError->add_option("FILE", file)->required();
  app.require_subcommand(0, 1);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return std::nullopt;
  } catch (const CLI::ParseError& error) {
    throw Failure(kUsage, std::string(error.what()) + " (zelvo-host --help tells more)");
  }
  if (*captcha) settings.captchaAnswer = captcha->as<std::string>();
  const std::vector<CLI::App*> chosen = app.get_subcommands();
  if (chosen.empty()) {
    if (settings.version) return settings;
    throw Failure(kUsage,
                  "a command is needed: resolve, options, about, info, on-success or on-error (zelvo-host "
                  "--help tells more)");
  }
  settings.command = chosen[0]->get_name();
  if (settings.command == "resolve") {
    if (!OnServiceHosts(link, false))
      throw Failure(kUsage, std::string("LINK must be an http or https link on ") + ZT_SERVICE_HOST + " or " +
                                ZT_LEGACY_HOST + ": " + link);
    settings.arguments = {link};
  } else if (settings.command == "on-success") {
    settings.arguments = {path};
  } else if (settings.command == "on-error") {
    settings.arguments = {errorText, file};
  }
  return settings;
}

void PrintAnswers() {
  for (const std::string& answer : TakeAnswers()) std::cout << Utf8FromAnsi(answer) << "\n";
  std::cout.flush();
}

int Resolve(const Settings& settings, const Plugin& plugin) {
  StartSession(settings.http);
  plugin.PlgGetDirectLink(AnsiFromUtf8(settings.arguments[0]).c_str());
  const std::vector<std::string> answers = TakeAnswers();
  for (const std::string& answer : answers) {
    const std::string text = Utf8FromAnsi(answer);
    std::cout << text << "\n" << std::flush;
    Say(GlossOfAnswer(text));
  }

  const hostkit::Answer last = hostkit::ParseAnswer(answers.empty() ? std::string() : answers.back());
  int result = kNoAnswer;
  if (!answers.empty()) result = last.kind == hostkit::Answer::kDirectLink ? kDone : kFailureAnswer;
  // The failed request has been reported where it failed.
  if (NetworkFailed() && result != kDone) result = kNetworkFailure;
  if (result == kDone && !settings.downloadDir.empty()) {
    const std::string name = DownloadName(Utf8FromAnsi(last.name), Utf8FromAnsi(last.address));
    DownloadFile(plugin, last.address, settings.downloadDir, name);
  }
  EndSession();
  return result;
}

int Options(const Plugin& plugin) {
  plugin.PlgGetOptions();
  PrintAnswers();
  const OptionSaves saves = TakeOptionSaves();
  if (saves.failure) throw Failure(kNotSaved, "the choices were not saved: " + *saves.failure);
  if (saves.saved) Say("the choices were saved in " + OptionFile());
  return kDone;
}

int Run(const Settings& settings) {
  const Plugin plugin = LoadPlugin(settings.plugin);
  std::string folder = settings.pluginDir.empty() ? CacheFolder() : settings.pluginDir;
  // Both folders are tried before the job: a captcha picture that cannot be stored would
  // otherwise end as a wrong code, and a download as lost work.
  if (const std::optional<std::string> why = CheckFolder(folder))
    throw Failure(kSetupFailure, "the plug-in's folder " + folder + " cannot be used: " + *why);
  if (!settings.downloadDir.empty())
    if (const std::optional<std::string> why = CheckFolder(settings.downloadDir))
      throw Failure(kSetupFailure, "cannot download into " + settings.downloadDir + ": " + *why);
  if (!folder.ends_with('/')) folder += '/';  // the plug-in appends file names directly
  UseOptionFile(settings.optionFile);
  ConfigureEntries({settings.captchaAnswer,
                    settings.command == "resolve" ? AnsiFromUtf8(settings.arguments[0]) : std::string()});

  plugin.PlgInit(&HostGetPage, &HostPostPage, &HostLog, &HostGetProc, &HostSaveFile, &HostSetResult,
                 settings.debug ? 1u : 0u, AnsiFromUtf8(folder).c_str());
  const std::vector<std::string> masks = TakeAnswers();

  int result = kDone;
  const std::string& command = settings.command;
  if (settings.version && command.empty()) {
    std::cout << kVersion << "\n";
    plugin.PlgInfo();
    for (const std::string& answer : TakeAnswers())
      std::cout << "plug-in " << plugin.file << ": " << Utf8FromAnsi(answer) << "\n";
  } else if (command == "resolve") {
    result = Resolve(settings, plugin);
  } else if (command == "options") {
    result = Options(plugin);
  } else if (command == "about") {
    plugin.PlgGetAbout();
    PrintAnswers();
  } else if (command == "info") {
    for (const std::string& mask : masks) std::cout << "link masks: " << Utf8FromAnsi(mask) << "\n";
    plugin.PlgInfo();
    PrintAnswers();
  } else if (command == "on-success") {
    plugin.PlgOnSuccess(0, 0, AnsiFromUtf8(settings.arguments[0]).c_str());
    const std::vector<std::string> answers = TakeAnswers();
    for (const std::string& answer : answers) std::cout << Utf8FromAnsi(answer) << "\n";
    result = answers.empty() ? kNoAnswer : kDone;
  } else if (command == "on-error") {
    std::ifstream in(settings.arguments[1], std::ios::binary);
    if (!in) throw Failure(kUsage, "cannot read " + settings.arguments[1]);
    std::ostringstream content;
    content << in.rdbuf();
    plugin.PlgOnError(0, AnsiFromUtf8(settings.arguments[0]).c_str(), content.str().c_str());
    PrintAnswers();
  }
  plugin.PlgDestroy();
  return result;
}

}  // namespace
}  // namespace zelvo::host

int main(int argc, char** argv) {
  using namespace zelvo::host;
  // A file-size limit fails the write, which is reported, instead of killing the host.
  std::signal(SIGXFSZ, SIG_IGN);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  int result = kSetupFailure;
  try {
    const std::optional<Settings> settings = Parse(argc, argv);
    result = settings ? Run(*settings) : kDone;
  } catch (const Failure& failure) {
    Say(failure.what());
    result = failure.code();
  } catch (const std::exception& error) {
    Say(error.what());
  }
  curl_global_cleanup();
  std::cout.flush();
  if (!std::cout) {
    Say("cannot write the answers to standard output");
    if (result == kDone) result = kNotSaved;
  }
  return result;
}

#include "CommandLine.h"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "AddressPolicy.h"
#include "Commands.h"
#include "Failure.h"
#include "InstalledFiles.h"
#include "JobLink.h"
#include "OptionStore.h"
#include "ServiceHosts.h"

namespace zelvo::host {
namespace {

const std::string kFooter = std::string(R"(
Exit codes:
  0   done: resolve gave a direct link (and the download, if asked, was saved)
  1   resolve: the plug-in answered with a failure (its meaning follows on standard error)
  2   resolve: no answer; on-success: no name proposed
  3   resolve: a request failed on the network and no direct link came (with --replay: the
      archive does not hold a request, or holds it as failed)
  4   the direct link came but the download failed (network, HTTP status, disk), or the
      options or the answers could not be written
  5   options: the form was cancelled, or its input ended before the empty line; nothing saved
  64  the command line is wrong (the line says what), or --replay's archive cannot be read
  70  the plug-in cannot be loaded, its helper is missing, it died, or a folder cannot be used

A file protected by a password takes it in the link: http://PASSWORD@)") +
                            std::string(kServiceHost) + R"(/disk/NAME.html
written percent-encoded where it holds "#", "/", "?", "%" or a blank (%23, %2F, %3F, %25, %20),
as a browser copies it; it cannot hold "@".

A captcha is shown on the controlling terminal and answered there, even when standard input or
output is redirected; without a terminal, give --captcha-answer.

options reads its choices from standard input, whether a terminal or a pipe: numbers toggle the
boxes (a ticked box allows the mirror), an empty line saves, "q" or the end of input cancels:
  printf '1 3\n\n' | zelvo-host options      rules out the mirrors a and c

on-error acts only in debug mode (--debug), for the error text "Downloaded html" exactly, and for
a FILE of less than 1024 bytes: it explains a server error page or an HTTP 416 in the job log.
)";

// libcurl counts its waits in milliseconds: a shorter one would read as 0, which it takes for
// "no limit".
std::string CheckTimeout(const std::string& value) {
  char* end = nullptr;
  const double seconds = std::strtod(value.c_str(), &end);
  if (value.empty() || *end != '\0' || !(seconds >= 0.001) || seconds > 86400)
    return "must be a number of seconds from 0.001 to 86400 (a day)";
  return {};
}

std::string NamesAFile(const std::string& path) { return path.empty() ? "must name a file" : std::string(); }

// What the command-line parser would misread: a flag given a value ("--debug=2" would count as
// debug mode), and "--NAME=" with nothing after it, which would take the next word (the command)
// as its value. Empty when the word is fine.
std::string Misread(std::string_view word) {
  for (const std::string_view flag : {"--debug", "--version"})
    if (word.starts_with(flag) && word.size() > flag.size() && word[flag.size()] == '=')
      return std::string(flag) + " takes no value: write " + std::string(flag) + " alone";
  if (word.starts_with("--") && word.ends_with('=') && word.find('=') == word.size() - 1)
    return std::string(word) + ": no value after \"=\" (write " +
           std::string(word.substr(0, word.size() - 1)) + " VALUE, or leave it out)";
  return {};
}

}  // namespace

std::optional<Settings> ParseCommandLine(int argc, char** argv) {
  Settings settings;
  settings.plugin = "native";
  settings.optionFile = DefaultOptionFile();
  bool version = false;
  CLI::App app("zelvo-host: a host on the command line for the ZelvoDiskTrumo plug-in.", "zelvo-host");
  app.footer(kFooter);
  app.fallthrough();
  app.add_flag("--version", version, "print this host's version and the plug-in's information");
  app.add_option("--plugin", settings.plugin,
                 "the plug-in: native (the native library) or dll (the 32-bit DLL, run under Wine), as "
                 "installed with this host or built beside it; or the PATH of a native library or a DLL")
      ->type_name("native|dll|PATH")
      ->default_str("native")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_flag("--debug", settings.debug, "debug mode (1): more job log, page copies, the error hook");
  app.add_option("--plugin-dir", settings.pluginDir, "the plug-in's folder")
      ->type_name("DIR")
      ->default_str("$XDG_CACHE_HOME/zelvo-host")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  auto* serviceAt =
      app.add_option(
             "--service-at", settings.http.serviceAt,
             "send every request for the service's hosts (site, legacy name, mirrors), on any port, to "
             "the emulator at a loopback HOST:PORT (127.0.0.1:PORT or [::1]:PORT) in plain http, "
             "and no request anywhere else")
          ->type_name("HOST:PORT")
          ->check(CheckLoopbackAddress)
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  auto* captcha = app.add_option("--captcha-answer", "answer the captcha with TEXT instead of asking")
                      ->type_name("TEXT")
                      ->check([](const std::string& answer) {
                        const std::string why = WhyNotPostable(answer);
                        return why.empty() ? why : "the answer " + why;
                      })
                      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_option("--download", settings.downloadDir,
                 "after a direct link, download the file into DIR (never replacing a file there) and let "
                 "the success hook name it")
      ->type_name("DIR")
      ->check([](const std::string& folder) { return folder.empty() ? "must name a folder" : std::string(); })
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_option("--timeout", settings.http.timeoutSeconds,
                 "the longest wait to connect, and the longest stall of a transfer (not its whole length)")
      ->type_name("SECONDS")
      ->check(CheckTimeout)
      ->default_str("30")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_option("--page-timeout", settings.http.pageTimeoutSeconds,
                 "the longest a page, a post or a picture may take, whole (a download has no such limit, but "
                 "its head does)")
      ->type_name("SECONDS")
      ->check(CheckTimeout)
      ->default_str("60")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_option("--options-file", settings.optionFile, "the INI file of the plug-in's options")
      ->type_name("PATH")
      ->default_str("$XDG_CONFIG_HOME/zelvo-host/options.ini")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  std::string trace;
  // A bare --trace takes no value, so that the command that follows stays the command.
  auto* traceOption = app.add_option("--trace", trace,
                                     "print every call between the plug-in and this host, one line each and "
                                     "in order, on standard error, or with --trace=FILE into FILE")
                          ->expected(0, 1)
                          ->type_name("[=FILE]")
                          ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  auto* record =
      app.add_option("--record", settings.recordFile,
                     "resolve: write every HTTP exchange of the job into FILE, an HTTP archive (HAR 1.2), "
                     "with the captcha answers and the options in force; also when the job fails")
          ->type_name("FILE.har")
          ->check(NamesAFile)
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_option(
         "--replay", settings.replayFile,
         "resolve: answer every request from FILE, an HTTP archive, and make none on the network: a request "
         "the archive does not hold fails (exit 3); its captcha answers and options stand in")
      ->type_name("FILE.har")
      ->check(NamesAFile)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

  // One subcommand for each command of the table, its arguments in order.
  std::vector<std::vector<std::string>> arguments(Commands().size());
  std::vector<CLI::App*> subcommands;
  for (std::size_t i = 0; i < Commands().size(); ++i) {
    const Command& command = Commands()[i];
    CLI::App* sub = app.add_subcommand(command.name, command.summary);
    arguments[i].resize(command.arguments.size());
    for (std::size_t a = 0; a < command.arguments.size(); ++a) {
      CLI::Option* option =
          sub->add_option(command.arguments[a].name, arguments[i][a], command.arguments[a].help);
      option->required();
      if (command.arguments[a].check) option->check(command.arguments[a].check);
    }
    subcommands.push_back(sub);
  }
  app.require_subcommand(0, 1);

  for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i)
    if (const std::string why = Misread(argv[i]); !why.empty())
      throw Failure(kUsage, why + " (zelvo-host --help tells more)");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return std::nullopt;
  } catch (const CLI::ParseError& error) {
    throw Failure(kUsage, std::string(error.what()) + " (zelvo-host --help tells more)");
  }
  // A replay makes no request, and records none.
  if (!settings.replayFile.empty() && (*record || *serviceAt))
    throw Failure(kUsage, std::string("--replay answers from its archive alone: ") +
                              (*record ? "--record" : "--service-at") +
                              " goes with a run on the network (zelvo-host --help tells more)");
  if (settings.plugin == "native") settings.plugin = NativePluginFile();
  if (settings.plugin == "dll") settings.plugin = DllFile();
  if (*captcha) settings.captchaAnswer = captcha->as<std::string>();
  if (*traceOption) settings.trace = trace;
  // The plug-in is handed whole paths: a DLL cannot read one relative to this host's folder.
  for (std::string* folder : {&settings.downloadDir, &settings.pluginDir})
    if (!folder->empty()) *folder = std::filesystem::absolute(*folder).string();
  for (std::size_t i = 0; i < subcommands.size(); ++i)
    if (subcommands[i]->parsed()) {
      settings.command = &Commands()[i];
      settings.arguments = arguments[i];
    }
  if (!settings.command && version) settings.command = &VersionCommand();
  // Only a job makes requests; another command would replay nothing, and record nothing.
  if (settings.command && std::string_view(settings.command->name) != "resolve" &&
      (!settings.recordFile.empty() || !settings.replayFile.empty()))
    throw Failure(kUsage, "--record and --replay go with resolve (zelvo-host --help tells more)");
  if (!settings.command)
    throw Failure(kUsage,
                  "a command is needed: resolve, options, about, info, on-success or on-error (zelvo-host "
                  "--help tells more)");
  return settings;
}

}  // namespace zelvo::host

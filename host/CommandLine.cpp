/*
 * Turns argv into Settings. It registers the global options and one subcommand per entry of the
 * command table with CLI11, screens words the parser would misread, then parses. After parsing it
 * replaces the plug-in keywords with installed files, makes folders absolute and gathers the
 * chosen command's arguments. It then enforces which options go together: for resolve it refuses
 * two options naming one file and appends the links of an --input file. Every usage problem
 * becomes a Failure with kUsage, and a request for help returns nothing.
 */
#include "CommandLine.h"

#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>

#include "AddressPolicy.h"
#include "Commands.h"
#include "Failure.h"
#include "Files.h"
#include "InstalledFiles.h"
#include "JobLink.h"
#include "OptionStore.h"
#include "ServiceHosts.h"

namespace zelvo::host {
namespace {

// The help's footer is two raw strings joined around kServiceHost, so the password example names
// the service's own host.
const std::string kFooter = std::string(R"(
Exit codes:
  0   done: resolve gave a direct link (and the download, if asked, was saved)
  1   resolve: the plug-in answered with a failure (its meaning follows on standard error)
  2   resolve: no answer; on-success: no name proposed
  3   resolve: a request failed on the network and no direct link came (with --replay: the
      archive does not hold a request, or holds it as failed)
  4   the direct link came but the download failed (network, HTTP status, disk), or the
      options or the answers could not be written (sanitize: the copy could not be written)
  5   options: the form was cancelled, or its input ended before the empty line; nothing saved
  64  the command line is wrong (the line says what), or --replay's (sanitize's) archive cannot
      be read
  70  the plug-in cannot be loaded, its helper is missing, it died, or a folder cannot be used
  130 a list was interrupted (Ctrl-C), after its summary

A list (resolve with several links, or --input) runs every job through one loaded plug-in, one
after another: resolve, download, success hook, then the next job; the options file is read again
before each. Each job starts with "[K/N] LINK", a job that fails ends with one line naming its
link, and a summary on standard error ends the list. Its exit status is 0 when every job
succeeded or was skipped (--done), else the code of the first job that failed; a plug-in that dies
ends the list with 70, and a report or --done file that cannot be written turns 0 into 4. The
plug-in holds one file name for the whole process: downloads through one plug-in in parallel (two
runs of one plug-in at once) would give one file another file's name, so a list runs one job at a
time.

A file protected by a password takes it in the link: http://PASSWORD@)") +
                            std::string(kServiceHost) + R"(/disk/NAME.html
written percent-encoded where it holds "#", "/", "?", "%" or a blank (%23, %2F, %3F, %25, %20),
as a browser copies it; it cannot hold "@".

A captcha is shown on the controlling terminal and answered there, even when standard input or
output is redirected, under its job's "[K/N] LINK" in a list; without a terminal, give
--captcha-answer (one link only), or the job ends unanswered and the list goes on.

options reads its choices from standard input, whether a terminal or a pipe: numbers toggle the
boxes (a ticked box allows the mirror), an empty line saves, "q" or the end of input cancels:
  printf '1 3\n\n' | zelvo-host options      rules out the mirrors a and c

on-error acts only in debug mode (--debug), for the error text "Downloaded html" exactly, and for
a FILE of less than 1024 bytes: it explains a server error page or an HTTP 416 in the job log.
)";

// libcurl counts its waits in milliseconds: a shorter one would read as 0, which it takes for
// "no limit".
std::string CheckTimeout(const std::string& value) {
  // strtod leaves end at the first byte it could not read: "30s" stops at "s" and is refused, and
  // "" leaves end at the terminator, hence the separate empty test.
  char* end = nullptr;
  const double seconds = std::strtod(value.c_str(), &end);
  // The negated comparison also refuses NaN, since every comparison with NaN is false; "inf" fails
  // the upper bound. Example: "0.0005" is below 0.001 and refused, "0.001" passes.
  if (value.empty() || *end != '\0' || !(seconds >= 0.001) || seconds > 86400)
    return "must be a number of seconds from 0.001 to 86400 (a day)";
  // An empty string is CLI11's sign that a validator accepts the value.
  return {};
}

// Used as a CLI11 validator: empty means accepted, any text is the reason for refusal.
std::string NamesAFile(const std::string& path) { return path.empty() ? "must name a file" : std::string(); }

// An option whose value names a file: never empty, and the last one given counts.
CLI::Option* FileOption(CLI::App& app, const std::string& name, std::string& file, const std::string& type,
                        const std::string& help) {
  // The option is returned so that a caller can later test with *option whether it was given, as
  // --record is.
  return app.add_option(name, file, help)
      ->type_name(type)
      ->check(NamesAFile)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

// An --input file is a few links a line: a larger one is refused rather than read into memory.
constexpr std::size_t kLongestInput = 16 << 20;

// The links of an --input file ("-": standard input), one a line, without blank lines and "#"
// comments; a line that is no link is refused with its number.
// A pipe ("-", or a FIFO such as the shell's <(...)) is read to its end, up to the same size.
std::vector<std::string> InputLinks(const std::string& input) {
  // Both branches fill bytes with the whole input, at most kLongestInput; the line splitting below
  // works on it alone.
  std::string bytes;
  struct stat info {};
  // A path that stat cannot read is not taken as a pipe: it falls to ReadRegularFile, which names
  // the reason.
  const bool pipe = input == "-" || (::stat(input.c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
  if (pipe) {
    // The holder closes a FIFO it opened on any exit, a throw included; for "-" it holds nullptr,
    // so its deleter never runs and stdin stays open.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> opened(
        input == "-" ? nullptr : std::fopen(input.c_str(), "rb"), &std::fclose);
    std::FILE* stream = input == "-" ? stdin : opened.get();
    // errno still holds fopen's reason here, since nothing has run between them.
    if (!stream) throw Failure(kUsage, "--input " + input + ": " + std::strerror(errno));
    char buffer[65536];
    // The size is tested after each 64 KiB chunk, so at most 16 MiB plus one chunk is held before
    // the refusal.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, stream)) > 0;) {
      bytes.append(buffer, got);
      if (bytes.size() > kLongestInput) throw Failure(kUsage, "--input " + input + ": larger than 16 MiB");
    }
  } else {
    // A regular file is read through the bounded reader, which refuses one larger than
    // kLongestInput without reading it whole.
    BoundedRead read = ReadRegularFile(input, kLongestInput);
    if (read.outcome != BoundedRead::kRead)
      throw Failure(kUsage, "--input " + input + ": " + WhyNotRead(read, kLongestInput));
    bytes = std::move(read.bytes);
  }
  std::vector<std::string> links;
  std::size_t number = 0;
  for (std::size_t start = 0; start < bytes.size();) {
    // Without a final line feed find gives npos, clamped to the size, so the last line still
    // counts. Example: "a\nb" gives "a" (start 2), then "b" with end 3, and start 4 ends the loop.
    const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
    std::string_view line(bytes.data() + start, end - start);
    start = end + 1;
    // Blank and comment lines are counted too, so the number in a refusal is the line as an editor
    // shows it.
    ++number;
    // Dropping a trailing "\r" lets files with CRLF line ends pass CheckLink.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    // Leading blanks are already gone, so "  # note" is a comment too.
    if (line.empty() || line.front() == '#') continue;
    if (const std::string why = CheckLink(std::string(line)); !why.empty())
      throw Failure(kUsage, "--input " + input + " line " + std::to_string(number) + ": " + why);
    links.emplace_back(line);
  }
  return links;
}

// The files a run reads and writes, each at a place of its own: the report written over the list
// it reads, or the done links over the recording, would lose one of them. The same file is the
// same whatever its name (a link, "..", a hard link); one not made yet is the same by its place.
void RefuseOneFileTwice(const Settings& settings, const std::string& input) {
  // Standard input ("-") and a trace to standard error (an empty string) name no file and are
  // skipped as empty paths.
  const std::pair<const char*, std::string> files[] = {
      {"--input", input == "-" ? std::string() : input},
      {"--report", settings.reportFile},
      {"--done", settings.doneFile},
      {"--record", settings.recordFile},
      {"--replay", settings.replayFile},
      {"--trace", settings.trace ? *settings.trace : std::string()},
      {"--options-file", settings.optionFile}};
  std::vector<std::pair<std::string, const char*>> seen;
  for (const auto& [option, path] : files) {
    if (path.empty()) continue;
    struct stat info {};
    std::error_code error;
    // An existing file is known by device and inode, so a symbolic link or hard link to it
    // matches. One not yet made is known by its absolute path with ".." and existing links
    // resolved, so "out.txt" and "./out.txt" match.
    const std::string place =
        ::stat(path.c_str(), &info) == 0
            ? std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino)
            : std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error).string();
    // Each place is compared with those before it; the refusal names the earlier option first.
    for (const auto& [other, otherOption] : seen)
      if (other == place)
        throw Failure(kUsage, std::string(otherOption) + " and " + option + " name the same file, " + path +
                                  ": each needs a file of its own");
    seen.emplace_back(place, option);
  }
}

// What the command-line parser would misread: a flag given a value ("--debug=2" would count as
// debug mode), and "--NAME=" with nothing after it, which would take the next word (the command)
// as its value. Empty when the word is fine.
std::string Misread(std::string_view word) {
  // The character after the flag must be "=", so a longer option that merely starts with "--debug"
  // is left to the parser.
  for (const std::string_view flag : {"--debug", "--version"})
    if (word.starts_with(flag) && word.size() > flag.size() && word[flag.size()] == '=')
      return std::string(flag) + " takes no value: write " + std::string(flag) + " alone";
  // Only a word whose first "=" is its last character is caught: "--timeout=" is refused, while
  // "--x=a=" goes on to the parser.
  if (word.starts_with("--") && word.ends_with('=') && word.find('=') == word.size() - 1)
    return std::string(word) + ": no value after \"=\" (write " +
           std::string(word.substr(0, word.size() - 1)) + " VALUE, or leave it out)";
  return {};
}

}  // namespace

// Run calls this again once a replay without links has taken its archive's links, since only then
// is the list's length known.
void CheckOneAnswer(const Settings& settings) {
  if (settings.captchaAnswer && settings.arguments.size() > 1)
    throw Failure(
        kUsage,
        "--captcha-answer answers one captcha: it goes with one link, and a list asks on the terminal "
        "(zelvo-host --help tells more)");
}

std::optional<Settings> ParseCommandLine(int argc, char** argv) {
  Settings settings;
  // The keywords "native" and "dll" are replaced by installed files after parsing; any other text
  // stays a path.
  settings.plugin = "native";
  settings.optionFile = DefaultOptionFile();
  bool version = false;
  CLI::App app("zelvo-host: a host on the command line for the ZelvoDiskTrumo plug-in.", "zelvo-host");
  app.footer(kFooter);
  // Fallthrough lets a global option be written after the subcommand's name.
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
  // The option is kept so that --service-at with --replay can be refused after parsing.
  auto* serviceAt =
      app.add_option(
             "--service-at", settings.http.serviceAt,
             "send every request for the service's hosts (site, legacy name, mirrors), on any port, to "
             "the emulator at a loopback HOST:PORT (127.0.0.1:PORT or [::1]:PORT) in plain http, "
             "and no request anywhere else")
          ->type_name("HOST:PORT")
          ->check(CheckLoopbackAddress)
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  // The option has no bound variable: its value is read after parsing only when given, so a
  // missing answer stays nothing rather than an empty text.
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
  // With no value given trace stays empty, and settings.trace is then set to "", meaning standard
  // error.
  std::string trace;
  // A bare --trace takes no value, so that the command that follows stays the command.
  auto* traceOption = app.add_option("--trace", trace,
                                     "print every call between the plug-in and this host, one line each and "
                                     "in order, on standard error, or with --trace=FILE into FILE")
                          ->expected(0, 1)
                          ->type_name("[=FILE]")
                          ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  // Kept to refuse --record with --replay after parsing.
  auto* record = FileOption(app, "--record", settings.recordFile, "FILE.har",
                            "resolve: write every HTTP exchange of the run (each job of a list, in order) "
                            "into FILE, an HTTP archive (HAR 1.2), with the captcha answers and the options "
                            "in force; also when a job fails");
  FileOption(
      app, "--replay", settings.replayFile, "FILE.har",
      "resolve: answer every request from FILE, an HTTP archive, and make none on the network: a request "
      "the archive does not hold fails (exit 3); its captcha answers and options stand in, and without a "
      "LINK its links");

  std::string input;
  FileOption(app, "--input", input, "FILE",
             "resolve: also the links of FILE, one a line (\"-\": standard input); blank lines and lines "
             "starting with \"#\" are skipped");
  FileOption(app, "--report", settings.reportFile, "FILE",
             "resolve: append one JSON object a line to FILE for each job as it ends: link, outcome, "
             "answer, file, size, seconds, exit");
  FileOption(app, "--done", settings.doneFile, "FILE",
             "resolve: skip each link that FILE lists, and add each link whose job succeeded, so that "
             "an interrupted list goes on where it stopped (links compare as the plug-in reads them)");
  // CLI::Range bounds the retries to 0 through 10.
  app.add_option("--retry", settings.retries,
                 "resolve: run a job whose request failed on the network (exit 3) again, up to N times, "
                 "after 1 s, 2 s, 4 s...; a verdict of the service is never retried")
      ->type_name("N")
      ->check(CLI::Range(0, 10))
      ->default_str("0")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

  // One subcommand for each command of the table, its arguments in order.
  std::vector<std::vector<std::string>> arguments(Commands().size());
  // A command's many-valued argument is bound to this list, since CLI11 binds one vector per
  // option.
  std::vector<std::vector<std::string>> more(Commands().size());  // of an argument given many times
  std::vector<CLI::App*> subcommands;
  for (std::size_t i = 0; i < Commands().size(); ++i) {
    const Command& command = Commands()[i];
    CLI::App* sub = app.add_subcommand(command.name, command.summary);
    // Each argument gets a slot; the slot of a many-valued argument stays empty and is replaced
    // after parsing.
    arguments[i].resize(command.arguments.size());
    for (std::size_t a = 0; a < command.arguments.size(); ++a) {
      const CommandArgument& argument = command.arguments[a];
      CLI::Option* option = argument.many ? sub->add_option(argument.name, more[i], argument.help)
                                          : sub->add_option(argument.name, arguments[i][a], argument.help);
      // Many links may come from --input or the replayed archive instead: checked below.
      if (!argument.many) option->required();
      // A command's argument may carry no check (a null entry), and then none is added.
      if (argument.check) option->check(argument.check);
    }
    subcommands.push_back(sub);
  }
  // Zero subcommands are allowed so that --version alone works and a missing command gets its own
  // message below.
  app.require_subcommand(0, 1);

  // Words after "--" are positional, so the scan stops there; argv[0] is the program and is
  // skipped.
  for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i)
    if (const std::string why = Misread(argv[i]); !why.empty())
      throw Failure(kUsage, why + " (zelvo-host --help tells more)");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    // Help goes to standard output and ends the run with no Settings.
    std::cout << app.help();
    return std::nullopt;
  } catch (const CLI::ParseError& error) {
    // Each parse error becomes a usage failure, with the parser's own text.
    throw Failure(kUsage, std::string(error.what()) + " (zelvo-host --help tells more)");
  }
  // A replay makes no request, and records none.
  if (!settings.replayFile.empty() && (*record || *serviceAt))
    throw Failure(kUsage, std::string("--replay answers from its archive alone: ") +
                              (*record ? "--record" : "--service-at") +
                              " goes with a run on the network (zelvo-host --help tells more)");
  // Any value other than "native" or "dll" is taken as a path.
  if (settings.plugin == "native") settings.plugin = NativePluginFile();
  if (settings.plugin == "dll") settings.plugin = DllFile();
  // as<std::string> gives the value the option was last given (TakeLast).
  if (*captcha) settings.captchaAnswer = captcha->as<std::string>();
  if (*traceOption) settings.trace = trace;
  // The plug-in is handed whole paths: a DLL cannot read one relative to this host's folder.
  for (std::string* folder : {&settings.downloadDir, &settings.pluginDir})
    if (!folder->empty()) *folder = std::filesystem::absolute(*folder).string();
  // subcommands lies parallel to Commands(), and at most one of them has been parsed.
  for (std::size_t i = 0; i < subcommands.size(); ++i)
    if (subcommands[i]->parsed()) {
      settings.command = &Commands()[i];
      settings.arguments = arguments[i];
      const std::vector<CommandArgument>& named = Commands()[i].arguments;
      // Only a last many-valued argument is handled. Example: "resolve a b c" gives arguments
      // {""}, whose placeholder is popped and replaced by {a, b, c}.
      if (!named.empty() && named.back().many) {
        settings.arguments.pop_back();
        settings.arguments.insert(settings.arguments.end(), more[i].begin(), more[i].end());
      }
    }
  // --version counts only without a command: "--version resolve LINK" runs resolve.
  if (!settings.command && version) settings.command = &VersionCommand();
  // Only a job makes requests; another command would replay nothing, and record nothing.
  if (settings.command && std::string_view(settings.command->name) != "resolve" &&
      (!settings.recordFile.empty() || !settings.replayFile.empty()))
    throw Failure(kUsage, "--record and --replay go with resolve (zelvo-host --help tells more)");
  if (!settings.command)
    throw Failure(
        kUsage,
        "a command is needed: resolve, options, about, info, on-success, on-error or sanitize (zelvo-host "
        "--help tells more)");
  // From here on a command is certain.
  const bool resolve = std::string_view(settings.command->name) == "resolve";
  if (!resolve && (!input.empty() || !settings.reportFile.empty() || !settings.doneFile.empty()))
    throw Failure(kUsage, "--input, --report and --done go with resolve (zelvo-host --help tells more)");
  // Only resolve reads and writes these files, and the check runs before --input is read.
  if (resolve) RefuseOneFileTwice(settings, input);
  if (!input.empty()) {
    const std::vector<std::string> links = InputLinks(input);
    // The --input links follow those on the command line, in file order.
    settings.arguments.insert(settings.arguments.end(), links.begin(), links.end());
    if (settings.arguments.empty()) throw Failure(kUsage, "--input " + input + " holds no link");
  }
  // A replay without links takes those of its archive.
  if (resolve && settings.arguments.empty() && settings.replayFile.empty())
    throw Failure(kUsage, "resolve needs a LINK, or --input FILE (zelvo-host --help tells more)");
  // Checked after --input is read, so one LINK plus an --input file counts as a list.
  CheckOneAnswer(settings);
  return settings;
}

}  // namespace zelvo::host

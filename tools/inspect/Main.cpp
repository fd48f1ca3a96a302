// zelvo-inspect: what the plug-in sees on a saved page, for the maintainer of a link that no
// longer works. The page is read with the plug-in's own code: its scan, verdict, name and link.
#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <iostream>
#include <string>

#include "PageReport.h"
#include "host/Failure.h"
#include "host/Files.h"
#include "host/HarFormat.h"
#include "host/Headers.h"
#include "host/Messages.h"
#include "host/ServiceHosts.h"
#include "host/Text.h"

namespace {

using zelvo::host::Failure;
using namespace zelvo::inspect;

// Far above any page of the service, low enough that a wrong file cannot fill memory.
constexpr std::size_t kLargestPage = 16u << 20;

constexpr const char* kFooter =
    "Exit codes: 0 the page leads the job on (an answer, a challenge, or a file page with a start link),\n"
    "2 the job would end on this page (on one of the archive's pages) with no answer, 64 a usage error,\n"
    "66 the file cannot be read, 74 the report cannot be written (standard output closed or full).";

std::string ReadPage(const std::string& path, std::size_t limit) {
  zelvo::host::BoundedRead read = zelvo::host::ReadRegularFile(path, limit);
  if (read.outcome != zelvo::host::BoundedRead::kRead)
    throw Failure(kCannotRead, "cannot read " + path + ": " + zelvo::host::WhyNotRead(read, limit));
  return std::move(read.bytes);
}

// An HTTP archive, by its name: "user.har".
bool IsArchive(const std::string& path) {
  return path.size() > 4 && zelvo::host::Lower(path.substr(path.size() - 4)) == ".har";
}

// A response that is a page, as the plug-in reads one: what the server calls HTML, or what starts
// like it.
bool IsPage(const zelvo::host::Exchange& exchange) {
  // The host hands the plug-in no body of a HEAD, nor of an exchange that failed.
  if (exchange.body.empty() || exchange.method == "HEAD" || !exchange.error.empty() || exchange.status == 0)
    return false;
  const std::string type = zelvo::host::HeaderValue(exchange.responseHeaders, "content-type");
  return zelvo::host::Lower(type).find("html") != std::string::npos ||
         zelvo::host::Lower(exchange.body.substr(0, 1024)).find("<html") != std::string::npos;
}

int Run(int argc, char** argv) {
  std::string path;
  CLI::App app(
      "zelvo-inspect: what the ZelvoDiskTrumo plug-in sees on a saved page: its code page, the "
      "markers, the verdict and answer, the file name and the start link.",
      "zelvo-inspect");
  app.footer(kFooter);
  app.add_option("page", path,
                 "the saved page: the plug-in's debug copy (ZelvoDisk1.html, ZelvoDisk2.html), a browser's "
                 "saved page, a body taken from an HTTP archive, or the archive itself (FILE.har: each page "
                 "it holds, in order)")
      ->type_name("PAGE.html")
      ->required();
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return kLeadsOn;
  } catch (const CLI::ParseError& error) {
    throw Failure(kUsage, std::string(error.what()) + " (zelvo-inspect --help tells more)");
  }
  const bool terminal = ::isatty(STDOUT_FILENO) == 1;
  if (!IsArchive(path)) {
    const PageReport report = InspectPage(path, ReadPage(path, kLargestPage));
    std::cout << RenderReport(report, terminal) << std::flush;
    return report.exitCode;
  }
  // An archive: each page it holds, in the order the run asked for them.
  zelvo::host::Archive archive;
  try {
    archive = zelvo::host::ReadHar(ReadPage(path, zelvo::host::kArchiveLimit));
  } catch (const zelvo::host::ArchiveError& error) {
    throw Failure(kCannotRead, "cannot read " + path + ": " + error.what());
  }
  int exitCode = kLeadsOn;
  bool anyPage = false;
  for (std::size_t i = 0; i < archive.exchanges.size(); ++i) {
    const zelvo::host::Exchange& exchange = archive.exchanges[i];
    if (!IsPage(exchange)) continue;
    // An address of any length may stand in an archive; the line shows its start.
    const std::string url = zelvo::host::Cut(exchange.url, 200);
    const std::string name = path + ", entry " + std::to_string(i + 1) + ": " + exchange.method + " " + url +
                             " (HTTP " + std::to_string(exchange.status) + ")";
    const PageReport report = InspectPage(name, exchange.body);
    std::cout << (anyPage ? "\n" : "") << RenderReport(report, terminal) << std::flush;
    exitCode = std::max(exitCode, report.exitCode);
    anyPage = true;
  }
  if (!anyPage) throw Failure(kCannotRead, "cannot read " + path + ": it holds no page");
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that leaves early (| head) is a report that could not be written (74), not a death.
  std::signal(SIGPIPE, SIG_IGN);
  // A descriptor left closed would be taken by the page's file, and the report written into it.
  if (zelvo::host::StandInForClosedDescriptors()) {
    std::cerr << "zelvo-inspect: standard output is closed: the report would have nowhere to go\n";
    return kCannotWrite;
  }
  int result = kCannotWrite;
  try {
    result = Run(argc, argv);
  } catch (const Failure& failure) {
    std::cerr << "zelvo-inspect: " << zelvo::host::Shown(failure.what()) << "\n";
    result = failure.code();
  }
  // A report that did not reach its reader is no report.
  if (!(std::cout << std::flush)) {
    std::cerr << "zelvo-inspect: cannot write the report to standard output\n";
    return kCannotWrite;
  }
  return result;
}

// zelvo-inspect: what the plug-in sees on a saved page, for the maintainer of a link that no
// longer works. The page is read with the plug-in's own code: its scan, verdict, name and link.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstring>
#include <iostream>
#include <string>

#include "PageReport.h"
#include "host/Failure.h"
#include "host/Files.h"
#include "host/Messages.h"

namespace {

using zelvo::host::Failure;
using namespace zelvo::inspect;

// Far above any page of the service, low enough that a wrong file cannot fill memory.
constexpr std::size_t kLargestPage = 16u << 20;

constexpr const char* kFooter =
    "Exit codes: 0 the page leads the job on (an answer, a challenge, or a file page with a start link),\n"
    "2 the job would end on this page with no answer, 64 a usage error, 66 the file cannot be read.";

std::string ReadPage(const std::string& path) {
  zelvo::host::BoundedRead read = zelvo::host::ReadRegularFile(path, kLargestPage);
  switch (read.outcome) {
    case zelvo::host::BoundedRead::kRead:
      return std::move(read.bytes);
    case zelvo::host::BoundedRead::kNotRegular:
      throw Failure(kCannotRead,
                    "cannot read " + path + ": " + zelvo::host::FileKind(read.type) + ", not a regular file");
    case zelvo::host::BoundedRead::kTooLarge:
      throw Failure(kCannotRead, "cannot read " + path + ": larger than 16 MiB");
    case zelvo::host::BoundedRead::kCannotOpen:
    case zelvo::host::BoundedRead::kCannotRead:
      break;
  }
  throw Failure(kCannotRead, "cannot read " + path + ": " + std::strerror(read.error));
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
                 "saved page, or a body taken from an HTTP archive")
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
  const PageReport report = InspectPage(path, ReadPage(path));
  std::cout << RenderReport(report, ::isatty(STDOUT_FILENO) == 1) << std::flush;
  return report.exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const Failure& failure) {
    std::cerr << "zelvo-inspect: " << zelvo::host::Shown(failure.what()) << "\n";
    return failure.code();
  }
}

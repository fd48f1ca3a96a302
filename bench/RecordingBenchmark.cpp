// zelvo-host's recording (--record): a job list's hundreds of exchanges, and one page larger
// than a recording keeps. Each case runs in a child process of its own, so that its peak memory
// (ru_maxrss) is its own; the time must grow with the exchanges alone, not with their square.
//
//   zelvo_recording_bench            the cases: 300 and 1,000 exchanges of a 20 KiB page, one
//                                    100 MiB page
//   zelvo_recording_bench --smoke    10 exchanges, and the archive read back
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Files.h"
#include "HarFormat.h"
#include "HttpArchive.h"

namespace zelvo::bench {
namespace {

// A page of the service's kind: Windows-1251 text, Cyrillic and markup, of `bytes` bytes.
std::string Page(std::size_t bytes) {
  const std::string line =
      "<p>\xD4\xE0\xE9\xEB \xED\xE0 \xE4\xE8\xF1\xEA\xE5: <a href=\"/disk/f.bin\">f.bin</a></p>\n";
  std::string page;
  page.reserve(bytes + line.size());
  while (page.size() < bytes) page += line;
  page.resize(bytes);
  return page;
}

host::Exchange PageExchange(std::size_t bytes, std::size_t index) {
  host::Exchange exchange;
  exchange.started = "2026-01-01T00:00:00.000Z";
  exchange.milliseconds = 1;
  exchange.method = "GET";
  exchange.url = "http://127.0.0.1:8080/disk/page" + std::to_string(index) + ".html";
  exchange.requestHeaders = "GET /disk/page.html HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nAccept: */*\r\n\r\n";
  exchange.status = 200;
  exchange.responseHeaders =
      "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=windows-1251\r\nContent-Length: " +
      std::to_string(bytes) + "\r\n\r\n";
  exchange.body = Page(bytes);
  return exchange;
}

// Records `count` exchanges of a page of `bytes` into `file`, as a run does; 0 when the archive
// was written (and, with `check`, reads back with every exchange).
int Record(const std::string& file, std::size_t count, std::size_t bytes, bool check) {
  host::UseArchive(file, "", {"zelvo-host", "--record", file, "resolve", "http://127.0.0.1:8080/"});
  // Each exchange made as a run makes it, so that the peak is the recording's and one body's.
  for (std::size_t i = 0; i < count; ++i) host::RecordExchange(PageExchange(bytes, i));
  if (const auto problem = host::SaveRecording()) {
    std::fprintf(stderr, "%s\n", problem->c_str());
    return 1;
  }
  if (!check) return 0;
  const host::BoundedRead read = host::ReadRegularFile(file, host::kArchiveLimit);
  if (read.outcome != host::BoundedRead::kRead) return 1;
  const host::Archive archive = host::ReadHar(read.bytes);
  return archive.exchanges.size() == count && archive.exchanges.back().body == Page(bytes) ? 0 : 1;
}

struct Case {
  const char* label;
  std::size_t count, bytes;
};

// The case in a child of its own: whether it succeeded, its time and its peak memory.
bool Run(const Case& c, const std::string& folder, bool check) {
  const std::string file = folder + "/recording.har";
  std::fflush(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) _exit(Record(file, c.count, c.bytes, check));
  int status = 0;
  struct rusage usage {};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return false;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  std::printf("%-34s %8.3f s  peak %7.1f MiB  archive %7.1f MiB\n", c.label, seconds,
              static_cast<double>(usage.ru_maxrss) / 1024,
              error ? 0.0 : static_cast<double>(size) / (1 << 20));
  std::filesystem::remove(file, error);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace
}  // namespace zelvo::bench

int main(int argc, char** argv) {
  using zelvo::bench::Case;
  const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
  std::string folder = (std::filesystem::temp_directory_path() / "zelvo-recording-XXXXXX").string();
  if (!mkdtemp(folder.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::vector<Case> cases =
      smoke ? std::vector<Case>{{"10 exchanges of a 20 KiB page", 10, 20 << 10}}
            : std::vector<Case>{{"300 exchanges of a 20 KiB page", 300, 20 << 10},
                                {"1,000 exchanges of a 20 KiB page", 1000, 20 << 10},
                                {"one 100 MiB page", 1, std::size_t{100} << 20}};
  bool passed = true;
  for (const Case& c : cases) passed = zelvo::bench::Run(c, folder, smoke) && passed;
  std::filesystem::remove_all(folder);
  return passed ? 0 : 1;
}

// Times whole jobs of the plug-in in a library file, loaded as the download manager loads it: the
// shipped DLL under 32-bit Wine, or the native library. A job is one PlgGetDirectLink call, from
// call to return, with the host's replies ready in memory.
//
//   zelvo_job_timing [--quick] [--large] [LIBRARY]
//
// --quick times the smallest pages only (a check that every job still resolves); --large adds
// one job on a public page of 400 MB. The table ends with the bounds and whether they held.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Answer.h"
#include "BenchPages.h"
#include "DosPath.h"
#include "ExportTable.h"
#include "PluginFile.h"
#include "ScriptedHost.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>
#endif

namespace zelvo::bench {
namespace {

using Clock = std::chrono::steady_clock;

bool LoadPlugin(const std::string& file, hostkit::ExportTable& exports) {
#if defined(_WIN32)
  const hostkit::PluginFile loaded = hostkit::LoadPluginFile(hostkit::DosPath(file));
#else
  const hostkit::PluginFile loaded = hostkit::LoadPluginFile(file);
#endif
  if (!loaded.library) {
    std::fprintf(stderr, "cannot load %s: %s\n", file.c_str(), loaded.error.c_str());
    return false;
  }
  exports = loaded.exports;
  return true;
}

bool Resolved() { return hostkit::ParseAnswer(LastAnswer()).kind == hostkit::Answer::kDirectLink; }

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Seconds per job: batches of at least 20 ms, the fastest of five, since a busy machine only
// ever adds time. Negative when the job gives no direct link.
double TimeJob(const Script& script) {
  UseScript(&script);
  Job();
  if (!Resolved()) return -1;
  std::size_t count = 1;
  for (;;) {
    const Clock::time_point start = Clock::now();
    for (std::size_t i = 0; i < count; ++i) Job();
    if (Seconds(Clock::now() - start) >= 0.02) break;
    count *= 2;
  }
  double best = 1e9;
  for (int batch = 0; batch < 5; ++batch) {
    const Clock::time_point start = Clock::now();
    for (std::size_t i = 0; i < count; ++i) Job();
    best = std::min(best, Seconds(Clock::now() - start) / static_cast<double>(count));
  }
  return best;
}

std::string Key(std::string_view name, std::size_t size) {
  return std::string(name) + "/" + std::to_string(size);
}

struct Verdicts {
  bool held = true;
  std::string Mark(bool within) {
    held = held && within;
    return within ? "held" : "MISSED";
  }
};

}  // namespace
}  // namespace zelvo::bench

int main(int argc, char** argv) {
  using namespace zelvo::bench;
  bool quick = false;
  bool large = false;
  std::string file = ZT_PLUGIN_FILE;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      quick = true;
    } else if (std::strcmp(argv[i], "--large") == 0) {
      large = true;
    } else if (argv[i][0] == '-') {
      std::fprintf(stderr, "usage: %s [--quick] [--large] [LIBRARY]\n", argv[0]);
      return 64;
    } else {
      file = argv[i];
    }
  }
#if !defined(_WIN32)
  // glibc keeps what it is given back, pages of 16 MiB included, so that a job's time is the
  // plug-in's work and not how often the kernel hands out fresh pages.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
  zelvo::hostkit::ExportTable plugin;
  if (!LoadPlugin(file, plugin)) return 1;

    // The captcha job needs the picture file in the plug-in's folder; nothing else touches disk.
#if defined(_WIN32)
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  const std::string pluginDir =
      std::string(folder) + "zelvo-timing-" + std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryA(pluginDir.c_str(), nullptr);
#else
  char folderTemplate[] = "/tmp/zelvo-timing-XXXXXX";
  if (!mkdtemp(folderTemplate)) return 1;
  const std::string pluginDir = std::string(folderTemplate) + "/";
#endif
  std::ofstream(pluginDir + "ZelvoDisk.gif") << "GIF89a";
  StartPlugin(plugin, pluginDir);

  std::printf("%-22s %9s %10s %9s %9s %9s  %s\n", "case", "size", "job, ms", "vs plain", "16M/1M",
              "bound, ms", "verdict");
  std::map<std::string, double> seconds;
  Verdicts verdicts;
  bool broken = false;
  for (const Case& c : kCases) {
    for (const std::size_t size : kSizes) {
      if (quick && size != kSizes[0]) continue;
      const Script script = MakeScript(c, size);
      const double job = TimeJob(script);
      if (job < 0) {
        std::printf("%-22s %9zu  the job gave no direct link\n", std::string(c.name).c_str(), size);
        broken = true;
        continue;
      }
      seconds[Key(c.name, size)] = job;
      char plainText[16] = "-";
      char growthText[16] = "-";
      char boundText[16] = "-";
      std::string verdict;
      const auto plain = seconds.find(Key(c.plain, size));
      if (!c.plain.empty() && plain != seconds.end())
        std::snprintf(plainText, sizeof plainText, "%.2f", job / plain->second);
      if (const auto small = seconds.find(Key(c.name, kSizes[1]));
          size == kSizes[2] && small != seconds.end()) {
        const double growth = job / small->second;
        std::snprintf(growthText, sizeof growthText, "%.1f", growth);
        if (!c.plain.empty()) verdict = verdicts.Mark(growth <= kMaxGrowth16To1);
      }
      // The millisecond bounds are those of a job on one page (a captcha job reads two); the
      // typical page is the service's own, in Windows-1251 (a UTF-8 page adds the system's
      // conversion, shown as a figure).
      const double bound = c.kind == Kind::Captcha        ? 0
                           : !c.plain.empty()             ? AdversarialBoundMs(size)
                           : c.charset == Charset::Cp1251 ? TypicalBoundMs(size)
                                                          : 0;
      if (bound > 0) {
        std::snprintf(boundText, sizeof boundText, "%.0f", bound);
        verdict = verdicts.Mark(job * 1e3 <= bound);
      }
      std::printf("%-22s %9zu %10.3f %9s %9s %9s  %s\n", std::string(c.name).c_str(), size, job * 1e3,
                  plainText, growthText, boundText, verdict.c_str());
      std::fflush(stdout);
    }
  }
  if (large) {
    auto script = std::make_unique<Script>(MakeScript(kCases[0], kLargePageSize));
    UseScript(script.get());
    const Clock::time_point start = Clock::now();
    Job();
    const double job = Seconds(Clock::now() - start);
    if (!Resolved()) {
      std::printf("public-1251 of %zu bytes: the job gave no direct link\n", kLargePageSize);
      broken = true;
    } else {
      std::printf("%-22s %9zu %10.1f %9s %9s %9.0f  %s\n", "public-1251", kLargePageSize, job * 1e3, "-", "-",
                  kLargePageBoundSeconds * 1e3, verdicts.Mark(job <= kLargePageBoundSeconds).c_str());
    }
  }
  plugin.PlgDestroy();
  std::remove((pluginDir + "ZelvoDisk.gif").c_str());
#if defined(_WIN32)
  RemoveDirectoryA(pluginDir.c_str());
#else
  ::rmdir(pluginDir.c_str());
#endif
  std::printf("bounds: %s\n", verdicts.held ? "all held" : "some MISSED (timings are this machine's)");
  // A missed bound is reported; only a job that broke fails the program.
  return broken ? 1 : 0;
}

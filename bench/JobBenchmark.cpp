// Whole jobs (one PlgGetDirectLink each) against the cost of reading the page once: a memchr pass
// for a byte that is not there, and for UTF-8 pages glibc's iconv conversion to Windows-1251.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Answer.h"
#include "BenchPages.h"
#include "ScriptedHost.h"
#include "ZelvoDiskTrumoAbi.h"

namespace zelvo::bench {
namespace {

void RunJob(benchmark::State& state, const Script* script) {
  UseScript(script);
  Job();
  if (zelvo::hostkit::ParseAnswer(LastAnswer()).kind != zelvo::hostkit::Answer::kDirectLink) {
    state.SkipWithError("the job gave no direct link");
    return;
  }
  for (auto _ : state) Job();
}

void RunMemchr(benchmark::State& state, const std::string* page) {
  for (auto _ : state) benchmark::DoNotOptimize(std::memchr(page->data(), '\x01', page->size()));
}

void RunIconv(benchmark::State& state, const std::string* page) {
  iconv_t cd = iconv_open("CP1251", "UTF-8");
  std::string out(page->size(), '\0');
  for (auto _ : state) {
    char* in = const_cast<char*>(page->data());
    std::size_t inLeft = page->size();
    char* to = out.data();
    std::size_t toLeft = out.size();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0 && iconv(cd, &in, &inLeft, &to, &toLeft) == static_cast<std::size_t>(-1)) {
      ++in;
      --inLeft;
      *to++ = '?';
      --toLeft;
    }
    benchmark::DoNotOptimize(out.data());
  }
  iconv_close(cd);
}

// Keeps the seconds per iteration of every benchmark, by name, beside the usual console output:
// the fastest of its repetitions, since a shared machine only ever adds time.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) {
        ++failedJobs;
      } else if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        const double perIteration = run.real_accumulated_time / static_cast<double>(run.iterations);
        const auto [it, fresh] = seconds.emplace(run.run_name.str(), perIteration);
        if (!fresh && perIteration < it->second) it->second = perIteration;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
  int failedJobs = 0;
};

std::string Key(std::string_view what, std::string_view name, std::size_t size) {
  return std::string(what) + "/" + std::string(name) + "/" + std::to_string(size);
}

// The table of ratios, as figures, and the bound that holds on any machine: no adversarial page
// makes the cost grow faster than the page. False when it does not hold.
bool PrintRatios(const std::map<std::string, double>& seconds) {
  const auto time = [&seconds](const std::string& key) {
    const auto it = seconds.find(key);
    return it == seconds.end() ? 0.0 : it->second;
  };
  bool held = true;
  std::printf("\n%u cores. job = PlgGetDirectLink; pass = one memchr over the page\n",
              std::thread::hardware_concurrency());
  std::printf("%-22s %9s %10s %8s %8s %9s %8s  %s\n", "case", "size", "job, us", "passes", "iconv",
              "vs plain", "16M/1M", "linear");
  for (const Case& c : kCases) {
    for (const std::size_t size : kSizes) {
      const double job = time(Key("job", c.name, size));
      const double pass = time(Key("memchr", c.name, size));
      const double conversion = time(Key("iconv", c.name, size));
      if (job == 0 || pass == 0) continue;
      char iconvText[16] = "-";
      char plainText[16] = "-";
      char growthText[16] = "-";
      const char* verdict = "";
      if (c.charset == Charset::Utf8 && conversion > 0)
        std::snprintf(iconvText, sizeof iconvText, "%.2f", job / conversion);
      if (const double plain = time(Key("job", c.plain, size)); !c.plain.empty() && plain > 0)
        std::snprintf(plainText, sizeof plainText, "%.2f", job / plain);
      if (const double small = time(Key("job", c.name, kSizes[1])); size == kSizes[2] && small > 0) {
        std::snprintf(growthText, sizeof growthText, "%.1f", job / small);
        if (!c.plain.empty()) {
          verdict = job / small <= kMaxGrowth16To1 ? "held" : "MISSED";
          held = held && job / small <= kMaxGrowth16To1;
        }
      }
      std::printf("%-22s %9zu %10.1f %8.2f %8s %9s %8s  %s\n", std::string(c.name).c_str(), size, job * 1e6,
                  job / pass, iconvText, plainText, growthText, verdict);
    }
  }
  return held;
}

}  // namespace
}  // namespace zelvo::bench

int main(int argc, char** argv) {
  using namespace zelvo::bench;
  // The allocator keeps what it is given back, pages of 16 MiB included, so that a job's time is
  // the plug-in's work and not how often the kernel has to hand out fresh pages again.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  // The captcha job needs the picture file in the plug-in's folder; nothing else touches disk.
  char folderTemplate[] = "/tmp/zelvo-bench-XXXXXX";
  const char* folder = mkdtemp(folderTemplate);
  if (!folder) return 1;
  const std::string pluginDir = std::string(folder) + "/";
  std::ofstream(pluginDir + "ZelvoDisk.gif") << "GIF89a";
  StartPlugin(zelvo::hostkit::LinkedExports(), pluginDir);

  std::vector<std::unique_ptr<Script>> scripts;
  for (const Case& c : kCases) {
    for (const std::size_t size : kSizes) {
      scripts.push_back(std::make_unique<Script>(MakeScript(c, size)));
      const Script* script = scripts.back().get();
      benchmark::RegisterBenchmark(Key("job", c.name, size).c_str(), RunJob, script)
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(Key("memchr", c.name, size).c_str(), RunMemchr, &script->page)
          ->Unit(benchmark::kMicrosecond);
      if (c.charset == Charset::Utf8)
        benchmark::RegisterBenchmark(Key("iconv", c.name, size).c_str(), RunIconv, &script->page)
            ->Unit(benchmark::kMicrosecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();
  zelvo::hostkit::LinkedExports().PlgDestroy();
  std::remove((pluginDir + "ZelvoDisk.gif").c_str());
  ::rmdir(folder);
  // Timings vary from machine to machine: a missed bound is reported, only a broken job fails.
  PrintRatios(collector.seconds);
  return collector.failedJobs == 0 ? 0 : 1;
}

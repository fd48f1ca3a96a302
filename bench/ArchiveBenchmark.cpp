// zelvo-host's reading of an HTTP archive (--replay, zelvo-inspect), which may come from anyone:
// archives up to the 64 MiB it reads, in the shapes that cost the most, read or refused. The time
// must grow with the size alone, whatever the shape.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "HarFormat.h"

namespace zelvo::bench {
namespace {

// One object of as many long, alike member names as the value bound lets through: each member is
// compared with others by its name as it is parsed.
std::string ManyKeys(std::size_t bytes) {
  std::string text = "{\"log\":{\"entries\":[]";
  const std::string alike(110, 'k');
  char number[16];
  for (unsigned i = 0; text.size() + 140 < bytes && i < 499'000; ++i) {
    std::snprintf(number, sizeof number, "%010u", i);
    text += ",\"" + alike + number + "\":0";
  }
  return text + "}}";
}

// As many empty entries as the value bound lets through: each is read, and refused.
std::string ManyEntries(std::size_t bytes) {
  std::string text = "{\"log\":{\"entries\":[{}";
  for (unsigned i = 0; text.size() + 8 < bytes && i < 499'000; ++i) text += ",{}";
  return text + "]}}";
}

// One text as long as the archive may be: a page's body.
std::string OneLongText(std::size_t bytes) {
  return "{\"log\":{\"entries\":[],\"_x\":\"" + std::string(bytes - 40, 'x') + "\"}}";
}

void Read(benchmark::State& state, std::string (*make)(std::size_t)) {
  const std::string text = make(static_cast<std::size_t>(state.range(0)) << 20);
  for (auto _ : state) {
    try {
      benchmark::DoNotOptimize(host::ReadHar(text));
    } catch (const host::ArchiveError&) {
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK_CAPTURE(Read, many_keys, &ManyKeys)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Read, many_entries, &ManyEntries)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Read, one_long_text, &OneLongText)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelvo::bench

BENCHMARK_MAIN();

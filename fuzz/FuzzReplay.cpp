// Replays a fuzz target's seeds through the shipped DLL under Wine, with the target's own
// property checks: fuzz_replay_TARGET.exe PLUGIN.dll CORPUS-FOLDER. A broken property aborts.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "DosPath.h"
#include "FuzzHost.h"
#include "PluginFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace zelvo::fuzz {
namespace {

hostkit::ExportTable g_exports;

// An argument as a path: its bytes are in the ANSI code page, which the C library's own
// conversion would not use, and a folder with Russian letters would not be found.
std::filesystem::path PathOf(const char* argument) {
  const std::string dos = zelvo::hostkit::DosPath(argument);
  const int size = MultiByteToWideChar(CP_ACP, 0, dos.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 1), L'\0');
  MultiByteToWideChar(CP_ACP, 0, dos.c_str(), -1, wide.data(), size);
  wide.resize(std::wcslen(wide.c_str()));
  return wide;
}

}  // namespace

const hostkit::ExportTable& Plugin() { return g_exports; }

}  // namespace zelvo::fuzz

int main(int argc, char** argv) {
  using namespace zelvo::fuzz;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PLUGIN.dll CORPUS-FOLDER\n", argv[0]);
    return 64;
  }
  const zelvo::hostkit::PluginFile loaded = zelvo::hostkit::LoadPluginFile(zelvo::hostkit::DosPath(argv[1]));
  if (!loaded.library) {
    std::fprintf(stderr, "cannot load %s: %s\n", argv[1], loaded.error.c_str());
    return 1;
  }
  g_exports = loaded.exports;
  int replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(PathOf(argv[2]))) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string seed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size());
    ++replayed;
  }
  std::printf("%d seeds replayed through %s, every property held\n", replayed, argv[1]);
  return replayed > 0 ? 0 : 1;
}

#include "PluginLibrary.h"

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "DllBridge.h"
#include "Failure.h"
#include "PluginFile.h"

namespace zelvo::host {
namespace {

// The machine field of a PE file's header, or 0 for anything else (an ELF library, say).
uint16_t PeMachine(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char dos[64] = {};
  if (!in.read(reinterpret_cast<char*>(dos), sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return 0;
  uint32_t pe = 0;
  for (int i = 63; i >= 60; --i) pe = pe << 8 | dos[i];
  unsigned char header[6] = {};
  if (!in.seekg(pe) || !in.read(reinterpret_cast<char*>(header), sizeof header)) return 0;
  if (header[0] != 'P' || header[1] != 'E' || header[2] || header[3]) return 0;
  return static_cast<uint16_t>(header[4] | static_cast<unsigned>(header[5]) << 8);
}

}  // namespace

Plugin LoadPlugin(const std::string& path) {
  const auto refuse = [&path](const std::string& why) {
    return Failure(kSetupFailure, "cannot load the plug-in " + path + ": " + why);
  };
  // A FIFO or a device would block its reader for good.
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error) throw refuse(error.message());
  if (!std::filesystem::is_regular_file(status)) throw refuse("not a regular file");
  switch (PeMachine(path)) {
    case 0:
      break;
    case 0x14C:  // i386: the product, run under 32-bit Wine
      return StartDll(path);
    case 0x8664:
      throw refuse(
          "it is a 64-bit Windows DLL; zelvo-host runs the 32-bit product DLL or the native library");
    default:
      throw refuse("it is a Windows DLL for another processor");
  }
  // The library stays loaded until the process ends, as in the download manager. A bare name
  // would send dlopen down the library path, to another file of that name.
  const hostkit::PluginFile loaded =
      hostkit::LoadPluginFile(path.find('/') != std::string::npos ? path : "./" + path);
  if (!loaded.library) throw refuse(loaded.error);
  const hostkit::ExportTable& found = loaded.exports;
  Plugin plugin;
  plugin.file = path;
#define ZT_TAKE_(name, bytes, parameters) plugin.name = found.name;
  ZT_EXPORTS(ZT_TAKE_)
#undef ZT_TAKE_
  return plugin;
}

}  // namespace zelvo::host

// The exports found in the built library file by their plain names, as the download manager
// finds them (PluginFile.h). ZT_PLUGIN_FILE in the environment names another file of the same
// build, such as the DLL unpacked from a release.
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "DosPath.h"
#include "PluginFile.h"
#include "PluginUnderTest.h"

namespace zelvo::test::plugin {
namespace {

std::string LinuxFileName() {
  const char* chosen = std::getenv("ZT_PLUGIN_FILE");
  return chosen && *chosen ? chosen : ZT_PLUGIN_FILE;
}

#if defined(_WIN32)
// The build names the file by its Linux path.
std::string FileName() { return hostkit::DosPath(LinuxFileName()); }
#else
std::string FileName() { return LinuxFileName(); }
#endif

hostkit::PluginFile g_file;

void Load() {
  g_file = hostkit::LoadPluginFile(FileName());
  if (!g_file.library) throw std::runtime_error("cannot load " + FileName() + ": " + g_file.error);
}

}  // namespace

const ExportTable& Exports() {
  if (!g_file.library) Load();
  return g_file.exports;
}

void LoadFresh() {
  hostkit::UnloadPluginFile(g_file);
  Load();
}

}  // namespace zelvo::test::plugin

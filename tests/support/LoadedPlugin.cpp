// The exports found in the built library file by their plain names, as the download manager
// finds them (PluginFile.h).
#include <stdexcept>
#include <string>

#include "DosPath.h"
#include "PluginFile.h"
#include "PluginUnderTest.h"

namespace zelvo::test::plugin {
namespace {

#if defined(_WIN32)
// The build names the file by its Linux path.
std::string FileName() { return hostkit::DosPath(ZT_PLUGIN_FILE); }
#else
std::string FileName() { return ZT_PLUGIN_FILE; }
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

// The exports found in the built library file by their plain names, as the download manager
// finds them: LoadLibraryA and GetProcAddress on Windows, dlopen and dlsym elsewhere.
// ZT_PLUGIN_FILE in the environment names another file of the same build, such as the DLL
// unpacked from a release.
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "DosPath.h"
#include "PluginUnderTest.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace zelvo::test::plugin {
namespace {

std::string LinuxFileName() {
  const char* chosen = std::getenv("ZT_PLUGIN_FILE");
  return chosen && *chosen ? chosen : ZT_PLUGIN_FILE;
}

#if defined(_WIN32)
using Library = HMODULE;
// The build names the file by its Linux path.
std::string FileName() { return hostkit::DosPath(LinuxFileName()); }
Library Open(const std::string& file) { return LoadLibraryA(file.c_str()); }
void Close(Library library) { FreeLibrary(library); }
auto Find(Library library, const char* name) { return GetProcAddress(library, name); }
std::string LastError() { return "error " + std::to_string(GetLastError()); }
#else
using Library = void*;
std::string FileName() { return LinuxFileName(); }
Library Open(const std::string& file) { return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL); }
void Close(Library library) { dlclose(library); }
auto Find(Library library, const char* name) { return dlsym(library, name); }
std::string LastError() {
  const char* why = dlerror();
  return why ? why : "unknown";
}
#endif

Library g_library = nullptr;
ExportTable g_exports;

void Load() {
  g_library = Open(FileName());
  if (!g_library) throw std::runtime_error("cannot load " + FileName() + ": " + LastError());
  if (const char* missing =
          hostkit::FindExports([](const char* name) { return Find(g_library, name); }, g_exports))
    throw std::runtime_error(FileName() + " has no export " + missing);
}

}  // namespace

const ExportTable& Exports() {
  if (!g_library) Load();
  return g_exports;
}

void LoadFresh() {
  if (g_library) Close(g_library);
  g_library = nullptr;
  Load();
}

}  // namespace zelvo::test::plugin

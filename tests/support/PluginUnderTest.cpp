/*
 * Each wrapper looks its export up through Exports() at the moment of the call, so a library
 * reloaded by LoadFresh is the one called, and passes it to CallExport with the stack offset last
 * set here.
 */
#include "PluginUnderTest.h"

#include "StdcallCall.h"

namespace zelvo::test::plugin {
namespace {
// Starts at 0, a 16-byte boundary; LoadFresh leaves it alone, so a set offset holds for every
// later call until it is set again.
unsigned g_stackOffset = 0;
}

void Init(THostGetPage getPage, THostPostPage postPage, THostLog log, THostGetProc getProc,
          THostSaveFile saveFile, THostSetResult setResult, uint32_t mode, const char* folder) {
  // Eight 32-bit words, so on the 32-bit build CallExport expects the export to remove 8 × 4 = 32
  // bytes.
  CallExport("PlgInit", Exports().PlgInit, g_stackOffset, getPage, postPage, log, getProc, saveFile,
             setResult, mode, folder);
}
// No arguments: on the 32-bit build the export must remove 0 bytes.
void Destroy() { CallExport("PlgDestroy", Exports().PlgDestroy, g_stackOffset); }
void Info() { CallExport("PlgInfo", Exports().PlgInfo, g_stackOffset); }
void GetAbout() { CallExport("PlgGetAbout", Exports().PlgGetAbout, g_stackOffset); }
void GetOptions() { CallExport("PlgGetOptions", Exports().PlgGetOptions, g_stackOffset); }
void GetDirectLink(const char* link) {
  CallExport("PlgGetDirectLink", Exports().PlgGetDirectLink, g_stackOffset, link);
}
void OnError(uint32_t value, const char* errorText, const char* content) {
  CallExport("PlgOnError", Exports().PlgOnError, g_stackOffset, value, errorText, content);
}
void OnSuccess(uint32_t value1, uint32_t value2, const char* path) {
  CallExport("PlgOnSuccess", Exports().PlgOnSuccess, g_stackOffset, value1, value2, path);
}

void SetStackOffset(unsigned offset) { g_stackOffset = offset; }

}  // namespace zelvo::test::plugin

// The plug-in as a test's host reaches it: the eight exports, called the way a host calls them.
// The host's-view tests find them in the built library file (the shipped DLL on i686); the tests
// that reach inside the plug-in have them linked in.
#pragma once

#include <cstdint>

#include "ExportTable.h"
#include "ZelvoDiskTrumoAbi.h"

namespace zelvo::test::plugin {

void Init(THostGetPage getPage, THostPostPage postPage, THostLog log, THostGetProc getProc,
          THostSaveFile saveFile, THostSetResult setResult, uint32_t mode, const char* folder);
void Destroy();
void Info();
void GetAbout();
void GetOptions();
void GetDirectLink(const char* link);
void OnError(uint32_t value, const char* errorText, const char* content);
void OnSuccess(uint32_t value1, uint32_t value2, const char* path);

// Every process-wide value of the plug-in back to what loading the library gives: a loaded
// library is unloaded and loaded again, a linked one is reset.
void LoadFresh();

// The exports as found; LoadedPlugin.cpp or LinkedPlugin.cpp provides them.
using hostkit::ExportTable;
const ExportTable& Exports();

// On the 32-bit build the exports are called with the stack pointer at this many bytes past a
// 16-byte boundary (0, 4, 8 or 12) at the call; elsewhere the ABI fixes the alignment.
void SetStackOffset(unsigned offset);

}  // namespace zelvo::test::plugin

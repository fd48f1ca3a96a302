// A plug-in that crashes, for the end-to-end tests: zelvo-host must report it in one line instead
// of hanging, and leave nothing behind. For a link whose page name starts with "late" it first
// answers a direct link to mirror a's file of the "public" scenario, then crashes in the success
// hook, while the download waits in its temporary file; for any other link it crashes at once.
// Never shipped; built as a DLL and as a native library.
#include <cstdint>
#include <string>

#include "ZelvoDiskTrumoAbi.h"

// With the ABI header's own types: a host that checks the type of what it calls (a sanitizer)
// must see the plug-in's. The product's DLL exports through its definition file; this one
// exports directly.
#if defined(_WIN32)
#define CRASHING_EXPORT __declspec(dllexport)
#else
#define CRASHING_EXPORT ZT_EXPORT
#endif

namespace {
THostSetResult g_setResult = nullptr;

[[noreturn]] void Crash() {
  *static_cast<volatile int*>(nullptr) = 1;
  __builtin_unreachable();
}
}  // namespace

extern "C" {
CRASHING_EXPORT void ZT_CALL PlgInit(THostGetPage, THostPostPage, THostLog, THostGetProc, THostSaveFile,
                                     THostSetResult setResult, uint32_t, const char*) {
  g_setResult = setResult;
}
CRASHING_EXPORT void ZT_CALL PlgDestroy(void) {}
CRASHING_EXPORT void ZT_CALL PlgInfo(void) {}
CRASHING_EXPORT void ZT_CALL PlgGetAbout(void) {}
CRASHING_EXPORT void ZT_CALL PlgGetOptions(void) {}
// "http://HOST/disk/late..." answers "http://a-HOST/f/public/file.bin#/late.bin|0|1".
CRASHING_EXPORT void ZT_CALL PlgGetDirectLink(const char* link) {
  const std::string text = link ? link : "";
  const std::size_t host = text.find("://");
  const std::size_t disk = text.find("/disk/late");
  if (host == std::string::npos || disk == std::string::npos || !g_setResult) Crash();
  const std::string answer =
      "http://a-" + text.substr(host + 3, disk - host - 3) + "/f/public/file.bin#/late.bin|0|1";
  g_setResult(answer.c_str());
}
CRASHING_EXPORT void ZT_CALL PlgOnError(uint32_t, const char*, const char*) {}
CRASHING_EXPORT void ZT_CALL PlgOnSuccess(uint32_t, uint32_t, const char*) { Crash(); }
}

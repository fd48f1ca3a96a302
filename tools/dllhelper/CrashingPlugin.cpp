// A plug-in that crashes, for the end-to-end tests: zelvo-host must report it in one line instead
// of hanging, and leave nothing behind. For a link whose page name starts with "late" it first
// answers a direct link to mirror a's file of the "public" scenario, then crashes in the success
// hook, while the download waits in its temporary file; for any other link it crashes at once.
// Never shipped; built as a DLL and as a native library.
#include <cstdint>
#include <string>

#if defined(_WIN32)
#define CRASHING_EXPORT __declspec(dllexport)
#define CRASHING_CALL __stdcall
#else
#define CRASHING_EXPORT __attribute__((visibility("default")))
#define CRASHING_CALL
#endif

namespace {
using SetResult = void(CRASHING_CALL*)(const char*);
SetResult g_setResult = nullptr;

[[noreturn]] void Crash() {
  *static_cast<volatile int*>(nullptr) = 1;
  __builtin_unreachable();
}
}  // namespace

extern "C" {
CRASHING_EXPORT void CRASHING_CALL PlgInit(void*, void*, void*, void*, void*, void* setResult, uint32_t,
                                           const char*) {
  g_setResult = reinterpret_cast<SetResult>(setResult);
}
CRASHING_EXPORT void CRASHING_CALL PlgDestroy(void) {}
CRASHING_EXPORT void CRASHING_CALL PlgInfo(void) {}
CRASHING_EXPORT void CRASHING_CALL PlgGetAbout(void) {}
CRASHING_EXPORT void CRASHING_CALL PlgGetOptions(void) {}
// "http://HOST/disk/late..." answers "http://a-HOST/f/public/file.bin#/late.bin|0|1".
CRASHING_EXPORT void CRASHING_CALL PlgGetDirectLink(const char* link) {
  const std::string text = link ? link : "";
  const std::size_t host = text.find("://");
  const std::size_t disk = text.find("/disk/late");
  if (host == std::string::npos || disk == std::string::npos || !g_setResult) Crash();
  const std::string answer =
      "http://a-" + text.substr(host + 3, disk - host - 3) + "/f/public/file.bin#/late.bin|0|1";
  g_setResult(answer.c_str());
}
CRASHING_EXPORT void CRASHING_CALL PlgOnError(uint32_t, const char*, const char*) {}
CRASHING_EXPORT void CRASHING_CALL PlgOnSuccess(uint32_t, uint32_t, const char*) { Crash(); }
}

// A plug-in that crashes, for the end-to-end tests: zelvo-host must report it in one line instead
// of hanging, and leave nothing behind. For a link whose page name starts with "late" it first
// answers a direct link to mirror a's file of the "public" scenario, then crashes in the success
// hook, while the download waits in its temporary file; for any other link it crashes at once.
// Never shipped.
#include <cstdint>
#include <string>

namespace {
using SetResult = void(__stdcall*)(const char*);
SetResult g_setResult = nullptr;

[[noreturn]] void Crash() {
  *static_cast<volatile int*>(nullptr) = 1;
  __builtin_unreachable();
}
}  // namespace

extern "C" {
__declspec(dllexport) void __stdcall PlgInit(void*, void*, void*, void*, void*, void* setResult, uint32_t,
                                             const char*) {
  g_setResult = reinterpret_cast<SetResult>(setResult);
}
__declspec(dllexport) void __stdcall PlgDestroy(void) {}
__declspec(dllexport) void __stdcall PlgInfo(void) {}
__declspec(dllexport) void __stdcall PlgGetAbout(void) {}
__declspec(dllexport) void __stdcall PlgGetOptions(void) {}
// "http://HOST/disk/late..." answers "http://a-HOST/f/public/file.bin#/late.bin|0|1".
__declspec(dllexport) void __stdcall PlgGetDirectLink(const char* link) {
  const std::string text = link ? link : "";
  const std::size_t host = text.find("://");
  const std::size_t disk = text.find("/disk/late");
  if (host == std::string::npos || disk == std::string::npos || !g_setResult) Crash();
  const std::string answer =
      "http://a-" + text.substr(host + 3, disk - host - 3) + "/f/public/file.bin#/late.bin|0|1";
  g_setResult(answer.c_str());
}
__declspec(dllexport) void __stdcall PlgOnError(uint32_t, const char*, const char*) {}
__declspec(dllexport) void __stdcall PlgOnSuccess(uint32_t, uint32_t, const char*) { Crash(); }
}

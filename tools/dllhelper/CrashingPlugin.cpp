// A plug-in that crashes in PlgGetDirectLink: the end-to-end tests show that zelvo-host reports
// it in one line instead of hanging. Never shipped.
#include <cstdint>

extern "C" {
__declspec(dllexport) void __stdcall PlgInit(void*, void*, void*, void*, void*, void*, uint32_t,
                                             const char*) {}
__declspec(dllexport) void __stdcall PlgDestroy(void) {}
__declspec(dllexport) void __stdcall PlgInfo(void) {}
__declspec(dllexport) void __stdcall PlgGetAbout(void) {}
__declspec(dllexport) void __stdcall PlgGetOptions(void) {}
__declspec(dllexport) void __stdcall PlgGetDirectLink(const char*) {
  *static_cast<volatile int*>(nullptr) = 1;
}
__declspec(dllexport) void __stdcall PlgOnError(uint32_t, const char*, const char*) {}
__declspec(dllexport) void __stdcall PlgOnSuccess(uint32_t, uint32_t, const char*) {}
}

// A plug-in that misbehaves, for the end-to-end tests: zelvo-host must report it in one line
// instead of hanging, and leave nothing behind. The name of the link's page chooses how:
//   late...   answers a direct link to mirror a's file of the "public" scenario, then crashes in
//             the success hook, while the download waits in its temporary file;
//   stuck...  answers the same, then never returns from the success hook;
//   hang...   never returns;
//   huge...   writes the header of a frame of 2 GiB where the DLL's helper speaks (its standard
//             output), then never returns (as a native library it crashes instead);
//   paths...  asks the host to save a file at each path of $ZT_CRASHING_PATHS, parted by "*",
//             with "{folder}" standing for the plug-in's folder; the content is the path; a path
//             "get:PATH" asks for a local file to be fetched into PATH instead;
//   pictures...  makes each picture request of $ZT_CRASHING_PICTURES, parted by "*" ("{folder}" as
//             above): "size:PATH" (GetPicSize), "len:FIRST:SECOND" (SetArrLen) and
//             "read:WIDTH:HEIGHT:PATH" (PicToArr), and logs "returned: REQUEST" after each, with
//             GetPicSize's reply;
//   anything else crashes at once.
// Never shipped; built as a DLL and as a native library.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ZelvoDiskTrumoAbi.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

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
THostSaveFile g_saveFile = nullptr;
THostGetPage g_getPage = nullptr;
THostLog g_log = nullptr;
TGetPicSize g_getPicSize = nullptr;
TSetArrLen g_setArrLen = nullptr;
TPicToArr g_picToArr = nullptr;
TDArray g_pixels = nullptr;
std::string g_reply;
std::string g_folder;
bool g_stuckInHook = false;

[[noreturn]] void Crash() {
  *static_cast<volatile int*>(nullptr) = 1;
  __builtin_unreachable();
}

[[noreturn]] void Hang() {
  for (;;) {
#if defined(_WIN32)
    Sleep(INFINITE);
#else
    pause();
#endif
  }
}

// A frame of one field that announces 0x7FFFFFF0 bytes and sends none of them.
[[noreturn]] void AnnounceHugeFrame() {
#if defined(_WIN32)
  const unsigned char header[] = {1, 0, 0, 0, 0xF0, 0xFF, 0xFF, 0x7F};
  DWORD wrote = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), header, sizeof header, &wrote, nullptr);
  Hang();
#else
  Crash();
#endif
}

void ZT_CALL IgnoreReply(const char*) {}
void ZT_CALL KeepReply(const char* text) { g_reply = text ? text : ""; }

// The list's items parted by "*", each with "{folder}" made the plug-in's folder.
template <class Each>
void ForEachItem(const std::string& list, Each each) {
  std::size_t at = 0;
  while (at <= list.size()) {
    std::size_t end = list.find('*', at);
    if (end == std::string::npos) end = list.size();
    std::string item = list.substr(at, end - at);
    if (const std::size_t folder = item.find("{folder}"); folder != std::string::npos)
      item.replace(folder, 8, g_folder);
    each(item);
    at = end + 1;
  }
}

void SaveAtPaths(const std::string& list) {
  ForEachItem(list, [](const std::string& path) {
    // "get:PATH" asks instead for a local file to be stored at PATH, as a picture is.
    if (path.starts_with("get:")) {
      const std::string request = "file:///etc/hostname|" + path.substr(4);
      if (g_getPage) g_getPage(request.c_str(), &IgnoreReply);
    } else if (g_saveFile) {
      g_saveFile(path.c_str(), path.c_str());
    }
  });
}

// The number before the next ":" of the request, which then starts after it.
std::int32_t TakeNumber(std::string& request) {
  const std::size_t colon = request.find(':');
  const auto number = static_cast<std::int32_t>(std::strtoll(request.substr(0, colon).c_str(), nullptr, 10));
  request.erase(0, colon == std::string::npos ? request.size() : colon + 1);
  return number;
}

void AskForPictures(const std::string& list) {
  ForEachItem(list, [](const std::string& request) {
    g_reply = "(none)";
    std::string rest = request.substr(request.find(':') + 1);
    if (request.starts_with("size:") && g_getPicSize) {
      g_getPicSize(rest.c_str(), &KeepReply);
    } else if (request.starts_with("len:") && g_setArrLen) {
      const std::int32_t first = TakeNumber(rest);
      g_setArrLen(&g_pixels, first, TakeNumber(rest));
    } else if (request.starts_with("read:") && g_picToArr) {
      const std::int32_t width = TakeNumber(rest);
      const std::int32_t height = TakeNumber(rest);
      g_picToArr(rest.c_str(), &g_pixels, width, height);
    }
    if (g_log) g_log(("returned: " + request + " -> " + g_reply).c_str());
  });
}
}  // namespace

extern "C" {
CRASHING_EXPORT void ZT_CALL PlgInit(THostGetPage getPage, THostPostPage, THostLog log, THostGetProc getProc,
                                     THostSaveFile saveFile, THostSetResult setResult, uint32_t,
                                     const char* folder) {
  g_log = log;
  if (getProc) {
    g_getPicSize = reinterpret_cast<TGetPicSize>(getProc("GetPicSize"));
    g_setArrLen = reinterpret_cast<TSetArrLen>(getProc("SetArrLen"));
    g_picToArr = reinterpret_cast<TPicToArr>(getProc("PicToArr"));
  }
  g_setResult = setResult;
  g_saveFile = saveFile;
  g_getPage = getPage;
  g_folder = folder ? folder : "";
}
CRASHING_EXPORT void ZT_CALL PlgDestroy(void) {}
CRASHING_EXPORT void ZT_CALL PlgInfo(void) {}
CRASHING_EXPORT void ZT_CALL PlgGetAbout(void) {}
CRASHING_EXPORT void ZT_CALL PlgGetOptions(void) {}
// "http://HOST/disk/late..." answers "http://a-HOST/f/public/file.bin#/late.bin|0|1".
CRASHING_EXPORT void ZT_CALL PlgGetDirectLink(const char* link) {
  const std::string text = link ? link : "";
  const std::size_t host = text.find("://");
  const std::size_t page = text.find("/disk/");
  if (host == std::string::npos || page == std::string::npos || !g_setResult) Crash();
  const std::string name = text.substr(page + 6);
  if (name.starts_with("hang")) Hang();
  if (name.starts_with("huge")) AnnounceHugeFrame();
  if (name.starts_with("paths")) {
    const char* paths = std::getenv("ZT_CRASHING_PATHS");
    SaveAtPaths(paths ? paths : "");
    return;
  }
  if (name.starts_with("pictures")) {
    const char* requests = std::getenv("ZT_CRASHING_PICTURES");
    AskForPictures(requests ? requests : "");
    return;
  }
  g_stuckInHook = name.starts_with("stuck");
  if (!name.starts_with("late") && !g_stuckInHook) Crash();
  const std::string answer =
      "http://a-" + text.substr(host + 3, page - host - 3) + "/f/public/file.bin#/late.bin|0|1";
  g_setResult(answer.c_str());
}
CRASHING_EXPORT void ZT_CALL PlgOnError(uint32_t, const char*, const char*) {}
CRASHING_EXPORT void ZT_CALL PlgOnSuccess(uint32_t, uint32_t, const char*) {
  if (g_stuckInHook) Hang();
  Crash();
}
}

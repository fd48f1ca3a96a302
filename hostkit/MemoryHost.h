// For hosts of the plug-in: an in-process host for whole jobs without I/O. Every callback and
// service answers from a script in memory, and the host allocates nothing itself, so that the
// benchmark times only the plug-in and the test that makes the plug-in's allocations fail sees
// every failure fall inside the plug-in. The captcha picture is taken to be on disk already.
#pragma once

#include <cstring>
#include <string>

#include "ServiceTable.h"
#include "ZelvoDiskTrumoAbi.h"

namespace zelvo::hostkit::memory {

struct Script {
  const char* page = "";         // the reply to the file page's request
  const char* description = "";  // the captcha description
  const char* postReply = "";    // the reply to either post
  const char* location = "";     // the direct link
  const char* formAnswer = "";   // the options form's answer
};

// What the plug-in did: answers through HostSetResult, the last one (cut at 2 KiB), and stores.
struct Record {
  int answers = 0;
  char lastAnswer[2048] = {};
  int setOptions = 0;
};

inline Script g_script;
inline Record g_record;
// Where the whole last answer goes too, when set; that allocates, so the allocation test leaves
// it unset.
inline std::string* g_wholeAnswer = nullptr;
// The host's block for the captcha pixels (a 4 by 4 picture); the plug-in only holds the slot.
inline char g_pixels[64];

inline void ZT_CALL GetPage(const char* request, TReplyCallback reply) {
  if (std::strchr(request, '|')) return;  // the picture: already in place
  reply(std::strstr(request, "getcapchaxml") ? g_script.description : g_script.page);
}
inline void ZT_CALL PostPage(const char*, const char*, TReplyCallback reply) { reply(g_script.postReply); }
inline void ZT_CALL Log(const char*) {}
inline void ZT_CALL SaveFile(const char*, const char*) {}
inline void ZT_CALL SetResult(const char* answer) {
  ++g_record.answers;
  std::strncpy(g_record.lastAnswer, answer ? answer : "", sizeof g_record.lastAnswer - 1);
  if (g_wholeAnswer) *g_wholeAnswer = answer ? answer : "";
}

inline void ZT_CALL HTTPHead(const char*, TReplyCallback reply) { reply(""); }
inline int32_t ZT_CALL ShowMsg(const char*, uint32_t) { return 1; }
inline void ZT_CALL SimpleOptions(const char*, TReplyCallback reply) { reply(g_script.formAnswer); }
inline void ZT_CALL GetOption(const char*, const char*, const char*, TReplyCallback reply) { reply("1"); }
inline void ZT_CALL SetOption(const char*, const char*, const char*) { ++g_record.setOptions; }
inline void ZT_CALL GetLocation(TReplyCallback reply) { reply(g_script.location); }
inline void ZT_CALL ModQuery(const char*) {}
inline void ZT_CALL ShowHAWindow(const char*, int32_t, TReplyCallback reply) { reply("4711"); }
inline void ZT_CALL GetPicSize(const char*, TReplyCallback reply) { reply("4|4"); }
inline void ZT_CALL PicToArr(const char*, TDArray*, int32_t, int32_t) {}
inline void ZT_CALL ArrToPic(const char*, TDArray*, int32_t, int32_t) {}
inline void ZT_CALL SetArrLen(TDArray* array, int32_t first, int32_t second) {
  *array = first > 0 && second > 0 ? g_pixels : nullptr;
}
inline void ZT_CALL ProgName(TReplyCallback reply) { reply(""); }

inline THostProc ZT_CALL GetProc(const char* name) {
  // A service added to the list later is one this host lacks.
  static const ServiceTable services = {.HTTPHead = &HTTPHead,
                                        .ShowMsg = &ShowMsg,
                                        .SimpleOptions = &SimpleOptions,
                                        .GetOption = &GetOption,
                                        .SetOption = &SetOption,
                                        .GetLocation = &GetLocation,
                                        .ModQuery = &ModQuery,
                                        .ShowHAWindow = &ShowHAWindow,
                                        .GetPicSize = &GetPicSize,
                                        .PicToArr = &PicToArr,
                                        .ArrToPic = &ArrToPic,
                                        .SetArrLen = &SetArrLen,
                                        .ProgName = &ProgName};
  return LookupService(services, name ? name : "");
}

// PlgInit with this host's callbacks.
template <class Init>
void Start(Init init, uint32_t mode, const char* folder) {
  init(&GetPage, &PostPage, &Log, &GetProc, &SaveFile, &SetResult, mode, folder);
}

}  // namespace zelvo::hostkit::memory

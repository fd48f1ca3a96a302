/*
 * Answers a plug-in from the Script held in globals: Play chooses the replies, Init hands PlgInit
 * this file's callbacks, and the services reach the plug-in through GetProc's table. Each reply
 * reads g_script when called, and the counters grow until Forget clears them.
 */
#include "MemoryHost.h"

#include <cstring>

#include "ServiceTable.h"

namespace zelvo::hostkit::memory {
namespace {

const Script kNothing;
// Never null: Play puts kNothing, whose texts are all empty, in place of a null script.
const Script* g_script = &kNothing;
int g_answers = 0;
int g_storedOptions = 0;
char g_lastAnswer[512];
void (*g_take)(const char*) = nullptr;
// The host's block for the captcha pixels; the plug-in only holds the slot.
char g_pixels[64];

void ZT_CALL GetPage(const char* request, TReplyCallback reply) {
  // A request holding '|' gets no reply at all; one naming getcapchaxml gets the captcha
  // description, any other gets the page.
  if (std::strchr(request, '|')) return;  // the captcha picture: already in place
  reply(std::strstr(request, "getcapchaxml") ? g_script->description : g_script->page);
}
void ZT_CALL PostPage(const char*, const char*, TReplyCallback reply) { reply(g_script->postReply); }
void ZT_CALL Log(const char*) {}
void ZT_CALL SaveFile(const char*, const char*) {}
void ZT_CALL SetResult(const char* answer) {
  ++g_answers;
  // Copies at most 511 bytes, and the static buffer's last byte is never written, so it stays the
  // terminator. A null answer is counted and stored as empty, but the hook gets it as null.
  std::strncpy(g_lastAnswer, answer ? answer : "", sizeof g_lastAnswer - 1);
  if (g_take) g_take(answer);
}

void ZT_CALL HTTPHead(const char*, TReplyCallback reply) { reply(""); }
int32_t ZT_CALL ShowMsg(const char*, uint32_t) { return 1; }
void ZT_CALL SimpleOptions(const char*, TReplyCallback reply) { reply(g_script->formAnswer); }
void ZT_CALL GetOption(const char*, const char*, const char*, TReplyCallback reply) { reply("1"); }
void ZT_CALL SetOption(const char*, const char*, const char*) { ++g_storedOptions; }
void ZT_CALL GetLocation(TReplyCallback reply) { reply(g_script->location); }
void ZT_CALL ModQuery(const char*) {}
void ZT_CALL ShowHAWindow(const char*, int32_t, TReplyCallback reply) { reply("4711"); }
void ZT_CALL GetPicSize(const char*, TReplyCallback reply) { reply("4|4"); }
void ZT_CALL PicToArr(const char*, TDArray*, int32_t, int32_t) {}
void ZT_CALL ArrToPic(const char*, TDArray*, int32_t, int32_t) {}
// A size of 0 by 0 sets the array to null; any other size points it at the fixed 64-byte block,
// whatever size is asked.
void ZT_CALL SetArrLen(TDArray* array, int32_t first, int32_t second) {
  *array = first == 0 && second == 0 ? nullptr : g_pixels;
}
void ZT_CALL ProgName(TReplyCallback reply) { reply(""); }

THostProc ZT_CALL GetProc(const char* name) {
  // Built on the first lookup and filled for all thirteen services, so a lookup answers null only
  // for a name outside ZT_SERVICE_NAMES.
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
  return LookupService(services, name);
}

}  // namespace

void Play(const Script* script) { g_script = script ? script : &kNothing; }

void Init(decltype(&::PlgInit) init, uint32_t mode, const char* folder) {
  init(&GetPage, &PostPage, &Log, &GetProc, &SaveFile, &SetResult, mode, folder);
}

int Answers() { return g_answers; }
void AlsoGiveAnswersTo(void (*take)(const char*)) { g_take = take; }
const char* LastAnswer() { return g_lastAnswer; }
int StoredOptions() { return g_storedOptions; }
// Leaves the script and the AlsoGiveAnswersTo hook in place.
void Forget() {
  g_answers = 0;
  g_storedOptions = 0;
  g_lastAnswer[0] = '\0';
}

}  // namespace zelvo::hostkit::memory

/*
 * The fuzz host for the fuzz targets. SplitInput cuts the input into parts, and Play points the
 * shared script at them from a given index and empties the record. Every callback and service in
 * the host writes its name into the record, and each one that takes a reply callback delivers the
 * next part of the script. InitPlugin passes the callbacks to PlgInit, and GetProc hands out the
 * services. Broken prints the property and aborts. The script pointer, its cursor and the record
 * are globals that all entries share.
 */
#include "FuzzHost.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>

#include "ServiceTable.h"

namespace zelvo::fuzz {
namespace {

// Play stores only the address of the parts, so the vector must outlive every plug-in call that
// can reply.
const std::vector<std::string>* g_parts = nullptr;
std::size_t g_next = 0;
Record g_record;

// anyCall is set for every entry, and RequireSilenceAfterDestroy tests only this flag.
void Called(const char* name) {
  g_record.anyCall = true;
  g_record.calls.emplace_back(name);
}

// The next reply of the script: nullopt for no reply at all.
std::optional<std::string> NextPart() {
  // A service called after the last part, or before any Play, delivers nothing instead of failing.
  if (!g_parts || g_next >= g_parts->size()) return std::nullopt;
  return (*g_parts)[g_next++];
}

// Delivers the next reply; hands back the text delivered ("" for none or null).
std::string Reply(TReplyCallback reply) {
  const std::optional<std::string> part = NextPart();
  // "@@none" skips the reply callback altogether, while "@@null" calls it with nullptr. With
  // script {"a", "@@null"}, the first call delivers and returns "a", and the second calls
  // reply(nullptr) and returns "".
  if (!part || *part == "@@none") return {};
  if (*part == "@@null") {
    reply(nullptr);
    return {};
  }
  reply(part->c_str());
  return *part;
}

void ZT_CALL GetPage(const char*, TReplyCallback reply) {
  Called("HostGetPage");
  Reply(reply);
}
void ZT_CALL PostPage(const char*, const char*, TReplyCallback reply) {
  Called("HostPostPage");
  Reply(reply);
}
void ZT_CALL Log(const char*) { Called("HostLog"); }
void ZT_CALL SaveFile(const char*, const char*) { Called("HostSaveFile"); }
void ZT_CALL SetResult(const char* answer) {
  Called("HostSetResult");
  // A null answer is still recorded as "<null>", so checks on the number of answers stay true.
  g_record.answers.emplace_back(answer ? answer : "<null>");
}

void ZT_CALL HTTPHead(const char*, TReplyCallback reply) {
  Called(ZT_SERVICE_NAMES[ZT_HTTPHead]);
  Reply(reply);
}
// ShowMsg takes no reply from the script and always reports 1.
int32_t ZT_CALL ShowMsg(const char*, uint32_t) {
  Called(ZT_SERVICE_NAMES[ZT_ShowMsg]);
  return 1;
}
void ZT_CALL SimpleOptions(const char*, TReplyCallback reply) {
  Called(ZT_SERVICE_NAMES[ZT_SimpleOptions]);
  Reply(reply);
}
void ZT_CALL GetOption(const char*, const char*, const char*, TReplyCallback reply) {
  Called(ZT_SERVICE_NAMES[ZT_GetOption]);
  Reply(reply);
}
void ZT_CALL SetOption(const char* section, const char* name, const char* value) {
  Called(ZT_SERVICE_NAMES[ZT_SetOption]);
  Require(section && std::string_view(section) == "ZelvoDiskTrumo", "options live in their own section");
  g_record.setOptions.emplace_back(name ? name : "<null>", value ? value : "<null>");
}
void ZT_CALL GetLocation(TReplyCallback reply) {
  Called(ZT_SERVICE_NAMES[ZT_GetLocation]);
  // This is overwritten on each call and is "" when the part was "@@none", "@@null" or missing.
  g_record.lastLocation = Reply(reply);
}
void ZT_CALL ModQuery(const char*) { Called(ZT_SERVICE_NAMES[ZT_ModQuery]); }
void ZT_CALL ShowHAWindow(const char*, int32_t, TReplyCallback reply) {
  Called(ZT_SERVICE_NAMES[ZT_ShowHAWindow]);
  Reply(reply);
}
void ZT_CALL GetPicSize(const char*, TReplyCallback reply) {
  Called(ZT_SERVICE_NAMES[ZT_GetPicSize]);
  Reply(reply);
}
// The pixel services keep a block of their own in the slot, as a real host would.
void ZT_CALL SetArrLen(TDArray* array, int32_t first, int32_t second) {
  Called(ZT_SERVICE_NAMES[ZT_SetArrLen]);
  Require(array != nullptr, "the pixel slot is never null");
  // The old block is freed first. Sides of 3 and 2 give a zero-filled 6-byte block. A side that is
  // not positive or is 4096 or more leaves the slot null.
  std::free(*array);
  *array = first > 0 && second > 0 && first < 4096 && second < 4096
               ? std::calloc(static_cast<std::size_t>(first) * static_cast<std::size_t>(second), 1)
               : nullptr;
}
// PicToArr and ArrToPic only check the slot and leave its block as it is.
void ZT_CALL PicToArr(const char*, TDArray* array, int32_t, int32_t) {
  Called(ZT_SERVICE_NAMES[ZT_PicToArr]);
  Require(array != nullptr, "the pixel slot is never null");
}
void ZT_CALL ArrToPic(const char*, TDArray* array, int32_t, int32_t) {
  Called(ZT_SERVICE_NAMES[ZT_ArrToPic]);
  Require(array != nullptr, "the pixel slot is never null");
}
void ZT_CALL ProgName(TReplyCallback reply) {
  Called(ZT_SERVICE_NAMES[ZT_ProgName]);
  Reply(reply);
}

THostProc ZT_CALL GetProc(const char* name) {
  // The table is built once, on the first lookup.
  static const hostkit::ServiceTable services = {.HTTPHead = &HTTPHead,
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
  return hostkit::LookupService(services, name);
}

}  // namespace

std::vector<std::string> SplitInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  constexpr std::string_view kSeparator = "\n@@\n";
  std::vector<std::string> parts;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = input.find(kSeparator, from);
    // A text from the host ends at its first zero byte, as a C string does.
    std::string part(input.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    // Without a zero byte, find gives npos and min keeps the whole part, so "ab\0c" becomes "ab".
    part.resize(std::min(part.size(), part.find('\0')));
    parts.push_back(std::move(part));
    // "x\n@@\n" gives "x" and "", and empty input gives one empty part, so parts[0] always exists
    // for FlagsOf.
    if (at == std::string_view::npos) break;
    from = at + kSeparator.size();
  }
  return parts;
}

void Play(const std::vector<std::string>& parts, std::size_t first) {
  g_parts = &parts;
  g_next = first;
  // Each script starts with an empty record, so calls from an earlier step never leak into it.
  g_record = Record{};
}

Record& Recorded() { return g_record; }

void InitPlugin(std::uint32_t mode, const std::string& folder) {
  Plugin().PlgInit(&GetPage, &PostPage, &Log, &GetProc, &SaveFile, &SetResult, mode, folder.c_str());
}

const std::string& ScratchFolder() {
  static const std::string folder = [] {
    std::random_device random;
    // A random suffix keeps concurrent fuzz processes apart. If the folder already exists,
    // create_directory fails and the run is broken.
    const auto made = std::filesystem::temp_directory_path() / ("zelvo-fuzz-" + std::to_string(random()));
    std::error_code error;
    if (!std::filesystem::create_directory(made, error)) Broken("a scratch folder can be made");
    return made.string() + "/";
  }();
  return folder;
}

void Broken(std::string_view property, std::string_view detail) {
  // %.*s is used because a string_view need not end in a zero byte.
  std::fprintf(stderr, "property broken: %.*s\n%.*s\n", static_cast<int>(property.size()), property.data(),
               static_cast<int>(detail.size()), detail.data());
  std::abort();
}

void RequireSilenceAfterDestroy() {
  Plugin().PlgDestroy();
  // The record is emptied after the first PlgDestroy, so only calls from the exports that follow
  // count. The second PlgDestroy checks that a repeated destroy stays silent too.
  g_record = Record{};
  Plugin().PlgInfo();
  Plugin().PlgGetAbout();
  Plugin().PlgGetOptions();
  Plugin().PlgGetDirectLink("http://zelvodisk.example/disk/1.html");
  Plugin().PlgOnError(0, "Downloaded html", "504 Gateway Time-out");
  Plugin().PlgOnSuccess(0, 0, "/tmp/file.bin");
  Plugin().PlgDestroy();
  Require(!g_record.anyCall, "no host call after PlgDestroy");
}

}  // namespace zelvo::fuzz

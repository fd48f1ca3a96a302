// The only way to the host: one thin operation per host entry, named after it, over the entries
// that PlgInit binds. A missing entry is never an error: the operation then does nothing, or
// yields the empty text or 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "../ZelvoDiskTrumoAbi.h"

namespace zelvo {

// Takes the host's six callbacks, looks up its 24 services, sets DebugMode and PluginDir from the
// mode's low byte and the folder, and answers the link masks followed by "|1359".
void BindHost(THostGetPage getPage, THostPostPage postPage, THostLog log, THostGetProc getProc,
              THostSaveFile saveFile, THostSetResult setResult, uint32_t mode, const char* folder,
              std::string_view linkMasks);
// Forgets every entry of the host; the process-wide values stay.
void UnbindHost();

// Handed to every text-returning entry: the text it delivers replaces LastReply.
void ZT_CALL ReplyCallback(const char* text);

void Log(std::string_view line);
void SetResult(std::string_view answer);

// Text-returning operations: LastReply is emptied first, the reply is the last text delivered.
std::string HTTPHead(std::string_view address);
std::string GetOption(std::string_view section, std::string_view name, std::string_view defaultValue);
std::string GetLocation();
std::string ShowHAWindow(std::string_view prompt, int32_t value);
std::string GetPicSize(std::string_view path);
std::string ProgName();
// The form answer; a host that delivers none, or lacks the service, answers "nothing to save".
std::string SimpleOptions(std::string_view form);

int32_t ShowMsg(std::string_view message, uint8_t kind);
void SetOption(std::string_view section, std::string_view name, std::string_view value);
void ModQuery(std::string_view link);
void PicToArr(std::string_view path, TDArray* array, int32_t width, int32_t height);
void ArrToPic(std::string_view path, TDArray* array, int32_t width, int32_t height);
void SetArrLen(TDArray* array, int32_t first, int32_t second);

// The page callbacks, as they are: the reply stays in LastReply (empty without the callback), for
// the page functions (PageAccess.h) to read.
void RequestPage(std::string_view request);
void RequestPost(std::string_view address, std::string_view body);
void SaveFile(std::string_view path, std::string_view content);

}  // namespace zelvo

// The host side of the ABI: the six callbacks of PlgInit and the services found by name.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ZelvoDiskTrumoAbi.h"

namespace zelvo::host {

// What the job's entries are told.
struct EntrySettings {
  std::optional<std::string> captchaAnswer;  // UTF-8
  std::string jobLink;                       // the link the job was given, in Windows-1251
  std::string heading;                       // a list's "[k/N] LINK", shown above a captcha
};

void ConfigureEntries(const EntrySettings& settings);
// The link the plug-in reported through ModQuery in this job (Windows-1251), or empty.
const std::string& ReportedLink();
// Why the job's captcha was not answered (the line that said so), or empty.
const std::string& CaptchaUnanswered();

// What the plug-in answered through HostSetResult since the last call, in Windows-1251.
std::vector<std::string> TakeAnswers();

void ZT_CALL HostGetPage(const char* request, TReplyCallback reply);
void ZT_CALL HostPostPage(const char* address, const char* body, TReplyCallback reply);
void ZT_CALL HostLog(const char* line);
THostProc ZT_CALL HostGetProc(const char* name);
void ZT_CALL HostSaveFile(const char* path, const char* content);
void ZT_CALL HostSetResult(const char* answer);

}  // namespace zelvo::host

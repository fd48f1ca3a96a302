// Pieces of the transcripts of whole PlgGetDirectLink jobs.
#pragma once

#include <string>
#include <utility>

#include "Expect.h"
#include "Pages.h"
#include "PluginUnderTest.h"
#include "Site.h"

namespace zelvo::test::jobs {

inline const std::string kLink = Site("http://{site}/disk/4711.html");
inline constexpr const char* kBannerLine = "Плагин ZelvoDiskTrumo. Версия 1.0 QRT. Автор: Trumo.";
inline constexpr const char* kEmulation = "Режим эмуляции Балмор.Бара.";

inline Transcript Opening(const std::string& reported = kLink) {
  return {expect::Log(kBannerLine), expect::ModQuery(reported)};
}

inline std::string MirrorTarget(char mirror) {
  return std::string("http://") + mirror + Site("-{site}/f/4711/file");
}

// Following the start link to the mirror, and the success answer (the name in UTF-8).
inline Transcript Download(const std::string& startLink, char mirror,
                           const std::string& name = "report.zip") {
  return {expect::HTTPHead(startLink), expect::GetLocation(),
          expect::Log(std::string("Скачиваю с подсети ") + mirror + Site("-{site}")),
          expect::SetResult(MirrorTarget(mirror) + "#/" + name + "|0|1")};
}

inline Transcript Discard(const std::string& startLink) {
  return {expect::Log("Отбрасываю ссылку: " + startLink)};
}

// Makes the plug-in hold `nameUtf8` as the last page's file name, by a job whose page shows the
// name and no start link. The job's calls are not kept.
inline void HoldName(FakeHost& host, const std::string& nameUtf8) {
  host.replies["HostGetPage"].push_front({pages::Page(pages::NameBlock(nameUtf8))});
  plugin::GetDirectLink(kLink.c_str());
  host.calls.clear();
}

// A folder that exists nowhere, so that no file in it is ever taken.
inline constexpr const char* kNoFolder = "Q:\\zelvo-no-such-folder\\";

// The file name that the plug-in holds, as the success hook shows it: its proposal for a file
// in a folder that exists nowhere. Empty when it proposes nothing. The calls are not kept.
inline std::string NameHeld(FakeHost& host) {
  const Transcript before = std::exchange(host.calls, {});
  plugin::OnSuccess(0, 0, (std::string(kNoFolder) + "<probe>").c_str());
  std::string name;
  if (!host.calls.empty() && host.calls.back().name == "HostSetResult")
    name = host.calls.back().args.at(0).substr(std::string(kNoFolder).size());
  host.calls = before;
  return name;
}

}  // namespace zelvo::test::jobs

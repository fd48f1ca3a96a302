// PlgInit, PlgDestroy, PlgInfo and PlgGetAbout as the host sees them.
#include <gtest/gtest.h>

#include <algorithm>

#include "Jobs.h"
#include "Pages.h"
#include "PluginTest.h"
#include "Site.h"

namespace zelvo::test {
namespace {

using namespace expect;
using jobs::kBannerLine;
using jobs::kLink;

// The answer to every PlgInit: the two site patterns on separate lines followed by "|1359", with
// Site filling in the placeholders.
const std::string kMasksAnswer = Site("{legacy}/disk/\n{site}/disk/|1359");

// One HostGetProc per name of ZT_SERVICE_NAMES in that order, then exactly one HostSetResult
// carrying the masks.
Transcript InitTranscript() {
  Transcript out;
  for (const char* name : ZT_SERVICE_NAMES) out.push_back({"HostGetProc", {name}});
  out.push_back({"HostSetResult", {kMasksAnswer}});
  return out;
}

const char* const kAbout =
    "Плагин ZelvoDiskTrumo. Версия 1.0 QRT. Автор: Trumo.\n\n"
    "Формат ссылки: http://пароль@адрес/имя.\n"
    "Части \"пароль@\" и \"/имя\" не являются обязательными.";

using Lifecycle = PluginTest;

TEST_F(Lifecycle, InitLooksUpEveryServiceInOrderThenAnswersTheLinkMasksOnce) {
  // Init returns its own calls rather than leaving them in host.calls, so each transcript can be
  // compared whole; a second Init with other mode and folder gives the same calls.
  EXPECT_EQ(host.Init(0, "C:\\Plugins\\"), InitTranscript());
  // A second PlgInit repeats everything.
  EXPECT_EQ(host.Init(1, nullptr), InitTranscript());
}

TEST_F(Lifecycle, OnlyTheLowByteOfTheModeSelectsDebugMode) {
  // Debug mode needs the low byte to be exactly 1: 257 is 0x101 and turns it on, 256 is 0x100 and
  // does not, and 2 shows that other values of that byte do not count.
  const std::pair<uint32_t, bool> rows[] = {{1, true}, {0, false}, {2, false}, {257, true}, {256, false}};
  for (const auto& [mode, debug] : rows) {
    host.Init(mode);
    // The error hook acts in debug mode only.
    plugin::OnError(0, "Downloaded html", "<h1>500 Internal Server Error</h1>");
    // In debug mode OnError makes at least one host call; otherwise it makes none.
    EXPECT_EQ(!host.calls.empty(), debug) << "mode " << mode;
    host.calls.clear();
  }
}

TEST_F(Lifecycle, InitWithoutSetResultBindsEverythingAndGivesNoAnswer) {
  // With HostSetResult missing from HostGetProc's answers, every name is still looked up and only
  // the final answer is dropped.
  host.missing = {"HostSetResult"};
  Transcript expected = InitTranscript();
  expected.pop_back();
  EXPECT_EQ(host.Init(), expected);
  plugin::GetAbout();
  // GetAbout goes through ShowMsg alone, so it works without SetResult.
  EXPECT_EQ(host.calls, (Transcript{{"ShowMsg", {W(kAbout), "0"}}}));
}

TEST_F(Lifecycle, InitWithoutGetProcLeavesEveryServiceEmpty) {
  host.missing = {"HostGetProc"};
  // Without HostGetProc no looked-up service is bound, yet SetResult, passed to Init directly,
  // still gets the masks.
  EXPECT_EQ(host.Init(), (Transcript{{"HostSetResult", {kMasksAnswer}}}));
  plugin::GetAbout();
  plugin::GetDirectLink(Site("http://{site}/disk/1.html").c_str());
  // Only the Init arguments Log and GetPage are reached: GetAbout shows nothing, the job logs its
  // banner and fetches the page, and the services it would look up are skipped.
  EXPECT_EQ(host.calls, (Transcript{Log("Плагин ZelvoDiskTrumo. Версия 1.0 QRT. Автор: Trumo."),
                                    GetPage(Site("http://{site}/disk/1.html"))}));
}

TEST_F(Lifecycle, InfoAnswersAuthorAndVersionOnly) {
  host.Init();
  plugin::Info();
  EXPECT_EQ(host.calls, (Transcript{{"HostSetResult", {"Trumo|1.0 QRT"}}}));
}

TEST_F(Lifecycle, AboutShowsTheTextWithKindZeroAndNoAnswer) {
  host.Init();
  // ShowMsg's return value changes nothing; no answer follows.
  host.showMsgResult = 7;
  plugin::GetAbout();
  EXPECT_EQ(host.calls, (Transcript{{"ShowMsg", {W(kAbout), "0"}}}));
}

// The held name is kept across Destroy and a fresh Init with other mode and folder; only reloading
// the library clears it, as the next test shows.
TEST_F(Lifecycle, TheLastPagesNameOutlivesDestroyAndInit) {
  host.Init(1, "C:\\P\\");
  jobs::HoldName(host, "last.zip");
  plugin::Destroy();
  host.Init(0, "C:\\Q\\");
  EXPECT_EQ(jobs::NameHeld(host), "last.zip");
}

TEST_F(Lifecycle, LoadingTheLibraryAgainForgetsEverything) {
  host.Init(1, "C:\\P\\");
  jobs::HoldName(host, "last.zip");
  // After reloading nothing is bound, so Info makes no host call and the held name is gone.
  plugin::LoadFresh();
  // Nothing bound: no host call.
  plugin::Info();
  EXPECT_TRUE(host.calls.empty());
  host.Init();
  EXPECT_EQ(jobs::NameHeld(host), "");
}

// Every export is called before any Init and again after Init followed at once by Destroy; none of
// them may make a host call.
TEST_F(Lifecycle, NoExportReachesTheHostBeforeInitOrAfterDestroy) {
  auto everyExport = [] {
    plugin::Info();
    plugin::GetAbout();
    plugin::GetOptions();
    plugin::GetDirectLink(Site("http://{site}/disk/1.html").c_str());
    plugin::OnError(0, "Downloaded html", "500 Internal Server Error");
    plugin::OnSuccess(0, 0, "C:\\Downloads\\1.zip");
    plugin::Destroy();
  };
  everyExport();
  host.Init(1, "");
  plugin::Destroy();
  everyExport();
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(Lifecycle, InitTwiceBindsTheSecondTimeAsTheFirst) {
  const Transcript first = host.Init(1, "C:\\P\\");
  const Transcript second = host.Init(1, "C:\\P\\");
  EXPECT_EQ(first, second);
  // A second Init must not bind twice: the job logs its banner once and still ends with
  // "%deleted%".
  host.replies["HostGetPage"] = {{pages::Page("Файл удален")}};
  plugin::GetDirectLink(kLink.c_str());
  EXPECT_EQ(host.calls.back(), SetResult("%deleted%"));
  EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), Log(kBannerLine)), 1);
}

TEST_F(Lifecycle, DestroyTwiceThenInitAgainWorks) {
  host.Init();
  plugin::Destroy();
  // A second Destroy does nothing harmful, the job between them makes no call, and a later Init
  // restores the services.
  plugin::Destroy();
  plugin::GetDirectLink(kLink.c_str());
  EXPECT_TRUE(host.calls.empty());
  host.Init();
  host.replies["HostGetPage"] = {{pages::Page("Несуществующая страница")}};
  plugin::GetDirectLink(kLink.c_str());
  EXPECT_EQ(host.calls.back(), SetResult("%notfound%"));
}

}  // namespace
}  // namespace zelvo::test

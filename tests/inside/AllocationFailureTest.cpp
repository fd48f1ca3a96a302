// Running out of memory at any point of a call: the plug-in ends the call quietly, without an
// answer and without a partial store, and keeps nothing of what it had allocated. The host here
// allocates nothing itself, so that every failure falls inside the plug-in.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "AnsiText.h"
#include "BaseUtils/Bridge.h"
#include "FailingAllocator.h"
#include "MemoryHost.h"
#include "Pages.h"
#include "PluginState.h"
#include "PluginUnderTest.h"
#include "Site.h"
#include "TempFolder.h"

namespace zelvo::test {
namespace {

// Made before any allocation is made to fail.
const std::string kDescription = Site("<capcha url=\"http://{site}/c?key=1a2b\"></capcha>");
const std::string kDirectLink = Site("http://c-{site}/f/4711/file");
const std::string kLink = Site("http://{site}/disk/4711.html");
const std::string kLinkWithPassword = Site("http://secret@{site}/disk/4711.html");

using hostkit::memory::g_record;
using hostkit::memory::g_script;

// The last reply emptied and released, so that what is live can be compared. The file names of
// these tests are short enough to live inside their strings.
void ReleaseTexts() { std::string().swap(LastReply); }

struct Outcome {
  int answers;
  std::string lastAnswer;
  int setOptions;
};

// Runs the call once with each allocation in turn failing, until it runs with none failing;
// returns the outcome of that last, complete run.
Outcome EveryAllocationFailing(const TempFolder& folder, uint32_t mode, const std::function<void()>& setUp,
                               const std::function<void()>& call) {
  for (std::size_t n = 0;; ++n) {
    g_script.description = kDescription.c_str();
    g_script.location = kDirectLink.c_str();
    hostkit::memory::Start(&PlgInit, mode, folder.Prefix().c_str());
    setUp();
    ReleaseTexts();
    g_record = {};
    const long live = LiveAllocations();
    FailAllocationAfter(n);
    call();
    const bool failed = StopFailing();
    ReleaseTexts();
    const long kept = LiveAllocations() - live;
    const Outcome outcome{g_record.answers, g_record.lastAnswer, g_record.setOptions};
    if (!failed) return outcome;
    EXPECT_EQ(outcome.answers, 0) << "allocation " << n << " failed, yet the call answered "
                                  << outcome.lastAnswer;
    EXPECT_EQ(outcome.setOptions, 0) << "allocation " << n << " failed after a partial store";
    EXPECT_EQ(kept, 0) << "allocation " << n << " failed and memory was kept";
    if (testing::Test::HasFailure()) return outcome;
  }
}

class AllocationFailure : public testing::Test {
 protected:
  AllocationFailure() { plugin::LoadFresh(); }
  TempFolder folder;
  const std::string publicPage = pages::Public();
};

TEST_F(AllocationFailure, APublicJob) {
  g_script.page = publicPage.c_str();
  const Outcome done = EveryAllocationFailing(
      folder, 0, [] {}, [] { PlgGetDirectLink(kLink.c_str()); });
  EXPECT_EQ(done.lastAnswer, kDirectLink + "#/report.zip|0|1");
}

TEST_F(AllocationFailure, AUtf8JobWithCaptchaAndPasswordInDebugMode) {
  folder.MakeFile("ZelvoDisk.gif", "GIF89a");
  const std::string challenge = "<meta charset=\"utf-8\">" + pages::NameBlock("Отчёт.zip") +
                                "ввести пароль введите число длинный текст, чтобы не уместиться в строке";
  const std::string accepted =
      "<meta charset=\"utf-8\">" + pages::NameBlock("Отчёт.zip") + pages::StartAnchor('c');
  g_script.page = challenge.c_str();
  g_script.postReply = accepted.c_str();
  const Outcome done = EveryAllocationFailing(
      folder, 1, [] {}, [] { PlgGetDirectLink(kLinkWithPassword.c_str()); });
  EXPECT_EQ(done.lastAnswer, kDirectLink + "#/" + W("Отчёт.zip") + "|0|1");
}

TEST_F(AllocationFailure, TheOptionsFormStoresAllOrNothing) {
  g_script.formAnswer =
      "NoDiscard_a=1\nNoDiscard_b=0\nNoDiscard_c=1\nNoDiscard_d=1\nNoDiscard_e=1\nNoDiscard_f=1\nNoDiscard_g="
      "0";
  const Outcome done = EveryAllocationFailing(
      folder, 0, [] {}, [] { PlgGetOptions(); });
  EXPECT_EQ(done.setOptions, 7);
}

TEST_F(AllocationFailure, TheSuccessHook) {
  folder.MakeFile("report.zip");
  const std::string downloaded = folder.Path("file.bin");
  g_script.page = publicPage.c_str();
  const Outcome done = EveryAllocationFailing(
      folder, 0,
      [] {
        PlgGetDirectLink(kLink.c_str());
        g_record.answers = 0;
      },
      [&downloaded] { PlgOnSuccess(0, 0, downloaded.c_str()); });
  EXPECT_EQ(done.lastAnswer, folder.Path("report_1.zip"));
}

}  // namespace
}  // namespace zelvo::test

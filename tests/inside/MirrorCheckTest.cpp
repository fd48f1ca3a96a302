// The mirror check on its own, row by row of its state table: which attempt, whether the page
// came without a captcha (emulation on), and whether the start link names an unwanted mirror;
// then the following of the start link.
#include <gtest/gtest.h>

#include "MirrorCheck.h"
#include "Pages.h"
#include "PluginTest.h"
#include "ServiceConfig.h"

namespace zelvo::test {
namespace {

using namespace expect;

TEST(StartLinkAt, TakesThePathUpToTheClosingQuote) {
  const std::string page = R"(<a href="/disk/start/x/1">go</a> <a href="/disk/start/y">)";
  EXPECT_EQ(StartLinkAt(page, page.find("/disk/")),
            "http://" + std::string(kServiceHost) + "/disk/start/x/1");
  EXPECT_EQ(StartLinkAt(page, page.rfind("/disk/")), "http://" + std::string(kServiceHost) + "/disk/start/y");
  EXPECT_EQ(StartLinkAt(R"(<a href="/disk/start/x/1)", 9), "");
}

struct Row {
  const char* name;
  int attempt;
  bool barEmulation;
  bool unwanted;     // the start link names mirror c, and NoDiscard_c is "0"
  Transcript lines;  // what is logged before the link is followed (or the discard line)
  bool retry;
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

const char* const kGiveUp = "Обойти выбранные подсети не удалось.";
const char* const kNoEmulation = "Без эмуляции Балмор.Бара обход выбранных сетей не работает.";

class MirrorRows : public PluginTest, public testing::WithParamInterface<Row> {};

TEST_P(MirrorRows, Decide) {
  const Row& row = GetParam();
  host.Init();
  if (row.unwanted) host.options["ZelvoDiskTrumo/NoDiscard_c"] = "0";

  const MirrorDecision decision = CheckMirror(pages::StartLink('c'), row.attempt, row.barEmulation);

  const Transcript reads = row.unwanted ? MirrorReads('c') : MirrorReads();
  EXPECT_EQ(host.calls, Then({reads, row.lines}));
  EXPECT_EQ(decision, row.retry ? MirrorDecision::Retry : MirrorDecision::GoOn);
}

TEST_F(PluginTest, FollowingTheStartLinkNamesTheMirrorOfItsRedirectTarget) {
  host.Init();
  const std::string target = "http://c-" + std::string(kServiceHost) + "/f";
  host.replies["GetLocation"] = {{target}};
  EXPECT_EQ(FollowStartLink(pages::StartLink('c')), target);
  EXPECT_EQ(host.calls, (Transcript{HTTPHead(pages::StartLink('c')), GetLocation(),
                                    Log("Скачиваю с подсети c-" + std::string(kServiceHost))}));
}

INSTANTIATE_TEST_SUITE_P(
    MirrorCheck, MirrorRows,
    testing::Values(Row{"WantedMirror", 1, true, false, {}, false},
                    Row{"WantedMirrorBehindCaptcha", 3, false, false, {}, false},
                    Row{"FirstAttemptDiscards",
                        1,
                        true,
                        true,
                        {Log("Отбрасываю ссылку: " + pages::StartLink('c'))},
                        true},
                    Row{"SecondAttemptDiscards",
                        2,
                        true,
                        true,
                        {Log("Отбрасываю ссылку: " + pages::StartLink('c'))},
                        true},
                    Row{"BehindCaptchaInTheFirstAttempt", 1, false, true, {Log(kNoEmulation)}, false},
                    Row{"BehindCaptchaInTheSecondAttempt", 2, false, true, {}, false},
                    Row{"ThirdAttemptGivesUp", 3, true, true, {Log(kGiveUp)}, false},
                    Row{"ThirdAttemptBehindCaptchaGivesUp", 3, false, true, {Log(kGiveUp)}, false}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace zelvo::test

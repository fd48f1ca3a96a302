// Whole jobs of PlgGetDirectLink as the host sees them: pages and options in, the ordered host
// calls and the answer out.
#include <gtest/gtest.h>

#include <filesystem>

#include "Jobs.h"
#include "Pages.h"
#include "PluginTest.h"
#include "Site.h"
#include "TempFolder.h"

namespace zelvo::test {
namespace {

using namespace expect;
using namespace jobs;
using pages::StartLink;

// One row is one whole job: its pages and GetLocation replies are queued on the fake host, its
// options stored, then a single GetDirectLink must make exactly the calls in expected and leave
// nameAfter held.
struct Scenario {
  std::string name;
  std::vector<std::string> pages;            // the replies to the page requests, in order
  Transcript expected;                       // every host call of the job
  std::map<char, std::string> options = {};  // mirror letter -> stored NoDiscard_ value
  // Each redirect target is handed out in this order, one per GetLocation call.
  std::vector<std::string> locations = {};   // the replies of GetLocation, in order
  std::string nameAfter = "report.zip";      // the file name held when the job has ended
  // The link is passed through W before the call.
  std::string link = kLink;
  // Mode 1 turns on debug mode, which saves page copies and adds log lines.
  uint32_t mode = 0;
  // Page copies are named by plain concatenation, so "D:\\p" gives "D:\\pZelvoDisk1.html".
  std::string folder = "";
  // A name held before the job starts, to show whether the job replaces, keeps or clears it.
  std::string priorName = "";
  std::set<std::string> missing = {};
};

// The page declares UTF-8 and carries a Cyrillic name; the row expects the held name as W of that
// text.
std::string Utf8PublicPage() {
  return "<html><head><meta charset=\"utf-8\"></head><body>" + pages::NameBlock("Отчёт.zip") +
         pages::StartAnchor('d') + "</body></html>";
}

const std::string kPublic = pages::Public();

// Error pages end a job with one answer and no name held, checked in a fixed order: server errors
// before "Файл удален", "Несуществующая страница" before "Файл заблокирован", and a blocked file
// reads as deleted. An unwanted mirror is the one whose stored text is exactly "0"; " 0" and "00"
// keep it. It is discarded and the page fetched again, and after three attempts the last mirror is
// used anyway with a log line.
std::vector<Scenario> Scenarios() {
  return {
      {.name = "PublicFile",
       .pages = {kPublic},
       .expected =
           Then({Opening(), {GetPage(kLink), Log(kEmulation)}, MirrorReads(), Download(StartLink('c'), 'c')}),
       .locations = {MirrorTarget('c')}},
      {.name = "PublicFileInDebugMode",
       .pages = {kPublic},
       .expected = Then({Opening(),
                         {GetPage(kLink), SaveFile("D:\\p\\ZelvoDisk1.html", kPublic), Log(kEmulation),
                          SaveFile("D:\\p\\ZelvoDisk2.html", kPublic), Log("Имя файла: report.zip")},
                         MirrorReads(),
                         Download(StartLink('c'), 'c')}),
       .locations = {MirrorTarget('c')},
       .mode = 1,
       .folder = "D:\\p\\"},
      {.name = "FolderWithoutClosingSeparator",
       .pages = {pages::Page("Файл удален")},
       .expected = Then({Opening(),
                         {GetPage(kLink), SaveFile("D:\\pZelvoDisk1.html", pages::Page("Файл удален")),
                          SetResult("%deleted%")}}),
       .nameAfter = "",
       .mode = 1,
       .folder = "D:\\p"},
      {.name = "Utf8PageIsReadInWindows1251",
       .pages = {Utf8PublicPage()},
       .expected = Then({Opening(),
                         {GetPage(kLink), Log(kEmulation)},
                         MirrorReads(),
                         Download(StartLink('d'), 'd', "Отчёт.zip")}),
       .locations = {MirrorTarget('d')},
       .nameAfter = W("Отчёт.zip")},
      {.name = "LegacyLinkWithName",
       .pages = {kPublic},
       .expected =
           Then({Opening(), {GetPage(kLink), Log(kEmulation)}, MirrorReads(), Download(StartLink('c'), 'c')}),
       .locations = {MirrorTarget('c')},
       .link = Site("http://{LEGACY}/disk/4711.html/report.zip")},
      {.name = "EmptyPageEndsWithoutAnswer",
       .pages = {""},
       .expected = Then({Opening(), {GetPage(kLink)}}),
       .nameAfter = ""},
      {.name = "NoPageService",
       .pages = {},
       .expected = Opening(),
       .nameAfter = "",
       .missing = {"HostGetPage"}},
      {.name = "ServerErrorComesBeforeDeleted",
       .pages = {pages::Page("<h1>500 Internal Server Error</h1> Файл удален")},
       .expected =
           Then({Opening(),
                 {GetPage(kLink), SetResult("%500 Internal Server Error (внутренняя ошибка сервера).")}}),
       .nameAfter = ""},
      {.name = "GatewayErrorPage",
       .pages = {"<html><head><title>504 Gateway Time-out</title></head></html>"},
       .expected =
           Then({Opening(), {GetPage(kLink), SetResult("%504 Gateway Time-out (шлюз не отвечает).")}}),
       .nameAfter = ""},
      // Every row of the server errors' table ends a job with its answer, the last one too.
      {.name = "UnavailablePage",
       .pages = {"<html><head><title>503 Service Temporarily Unavailable</title></head></html>"},
       .expected =
           Then({Opening(),
                 {GetPage(kLink), SetResult("%503 Service Temporarily Unavailable (сервис недоступен).")}}),
       .nameAfter = ""},
      {.name = "FatalErrorPage",
       .pages = {"<html><body><b>Fatal error</b>: Allowed memory size exhausted</body></html>"},
       .expected = Then({Opening(), {GetPage(kLink), SetResult("%Fatal error (ошибка cервера).")}}),
       .nameAfter = ""},
      {.name = "Deleted",
       .pages = {pages::Page(pages::NameBlock("gone.zip") + "<p>Файл удален</p>")},
       .expected = Then({Opening(), {GetPage(kLink), SetResult("%deleted%")}}),
       .nameAfter = ""},
      {.name = "NotFoundComesBeforeBlocked",
       .pages = {pages::Page("Несуществующая страница. Файл заблокирован")},
       .expected = Then({Opening(), {GetPage(kLink), SetResult("%notfound%")}}),
       .nameAfter = ""},
      {.name = "InternalError",
       .pages = {pages::Page("Внутренняя ошибка сервиса")},
       .expected = Then({Opening(), {GetPage(kLink), SetResult("%Внутренняя ошибка сервиса.")}}),
       .nameAfter = ""},
      {.name = "BlockedReadsAsDeleted",
       .pages = {pages::Page("Файл заблокирован правообладателем")},
       .expected = Then({Opening(), {GetPage(kLink), SetResult("%deleted%")}}),
       .nameAfter = ""},
      {.name = "PasswordMissing",
       .pages = {pages::PasswordChallenge()},
       .expected = Then({Opening(),
                         {GetPage(kLink), Log(kEmulation),
                          SetResult("%Для скачивания файла требуется ввести ссылку содержащую пароль.")}}),
       .nameAfter = ""},
      {.name = "PasswordMissingBehindCaptcha",
       .pages = {pages::Page("Нужно ввести пароль, затем введите число")},
       .expected = Then(
           {Opening(),
            {GetPage(kLink), SetResult("%Для скачивания файла требуется ввести ссылку содержащую пароль.")}}),
       .nameAfter = ""},
      {.name = "NoStartLinkButTheNameIsTaken",
       .pages = {pages::Page(pages::NameBlock("only-name.zip"))},
       .expected = Then({Opening(), {GetPage(kLink), Log(kEmulation)}}),
       .nameAfter = "only-name.zip",
       .priorName = "earlier.zip"},
      {.name = "NoNameBlockLeavesNoName",
       .pages = {pages::Page(pages::StartAnchor('c'))},
       .expected = Then(
           {Opening(), {GetPage(kLink), Log(kEmulation)}, MirrorReads(), Download(StartLink('c'), 'c', "")}),
       .locations = {MirrorTarget('c')},
       .nameAfter = "",
       .priorName = "earlier.zip"},
      {.name = "AFailedJobLeavesNoName",
       .pages = {pages::Page("Файл удален")},
       .expected = Then({Opening(), {GetPage(kLink), SetResult("%deleted%")}}),
       .nameAfter = "",
       .priorName = "earlier.zip"},
      {.name = "ALaterAttemptWithoutNameBlockKeepsTheJobsName",
       .pages = {kPublic, pages::Page(pages::StartAnchor('e'))},
       .expected = Then({Opening(),
                         {GetPage(kLink), Log(kEmulation)},
                         MirrorReads('c'),
                         Discard(StartLink('c')),
                         {GetPage(kLink), Log(kEmulation)},
                         MirrorReads(),
                         Download(StartLink('e'), 'e')}),
       .options = {{'c', "0"}},
       .locations = {MirrorTarget('e')},
       .priorName = "earlier.zip"},
      {.name = "UnclosedNameBlockEmptiesTheName",
       .pages = {pages::Page(R"(<dt class="name"><i class="x"></i>half.zip)" + pages::StartAnchor('c'))},
       .expected = Then(
           {Opening(), {GetPage(kLink), Log(kEmulation)}, MirrorReads(), Download(StartLink('c'), 'c', "")}),
       .locations = {MirrorTarget('c')},
       .nameAfter = "",
       .priorName = "earlier.zip"},
      {.name = "HostileNameIsMadeSafe",
       .pages = {pages::Page(pages::NameBlock("..\\..\\boot|0|1.ini") + pages::StartAnchor('c'))},
       .expected = Then({Opening(),
                         {GetPage(kLink), Log(kEmulation)},
                         MirrorReads(),
                         Download(StartLink('c'), 'c', ".._.._boot_0_1.ini")}),
       .locations = {MirrorTarget('c')},
       .nameAfter = ".._.._boot_0_1.ini"},
      {.name = "EmptyRedirectTargetEndsWithoutAnswer",
       .pages = {kPublic},
       .expected = Then({Opening(),
                         {GetPage(kLink), Log(kEmulation)},
                         MirrorReads(),
                         {HTTPHead(StartLink('c')), GetLocation()}}),
       .locations = {""}},
      // A download manager is never handed a link it cannot fetch over the web, nor a local file.
      {.name = "RedirectToAnotherSchemeEndsWithoutAnswer",
       .pages = {kPublic},
       .expected = Then({Opening(),
                         {GetPage(kLink), Log(kEmulation)},
                         MirrorReads(),
                         {HTTPHead(StartLink('c')), GetLocation(),
                          Log("Отклоняю перенаправление не по http(s): FILE:///etc/hostname")}}),
       .locations = {"FILE:///etc/hostname"}},
      {.name = "RedirectToAnotherHostOverHttpsIsHandedOver",
       .pages = {kPublic},
       .expected = Then({Opening(),
                         {GetPage(kLink), Log(kEmulation)},
                         MirrorReads(),
                         {HTTPHead(StartLink('c')), GetLocation(), Log(Site("Скачиваю с подсети H-{site}")),
                          SetResult("HTTPS://cdn.example/f#/report.zip|0|1")}}),
       .locations = {"HTTPS://cdn.example/f"}},
      {.name = "StartLinkWithoutClosingQuoteIsEmpty",
       .pages = {pages::Page(pages::NameBlock("report.zip") + Site("<a href=\"/disk/start/c-{site}/1"))},
       .expected = Then({Opening(),
                         {GetPage(kLink), Log(kEmulation)},
                         MirrorReads(),
                         {HTTPHead(""), GetLocation(), Log(Site("Скачиваю с подсети m-{site}")),
                          SetResult("mirror.example/f#/report.zip|0|1")}}),
       .options = {{'c', "0"}},
       .locations = {"mirror.example/f"}},
      {.name = "OnlyTheExactZeroRulesAMirrorOut",
       .pages = {kPublic},
       .expected =
           Then({Opening(), {GetPage(kLink), Log(kEmulation)}, MirrorReads(), Download(StartLink('c'), 'c')}),
       .options = {{'a', "0"}, {'c', "1"}, {'d', " 0"}, {'e', "00"}},
       .locations = {MirrorTarget('c')}},
      {.name = "UnwantedMirrorThenAWantedOne",
       .pages = {kPublic, pages::Public("report.zip", 'e')},
       .expected = Then({Opening(),
                         {GetPage(kLink), Log(kEmulation)},
                         MirrorReads('c'),
                         Discard(StartLink('c')),
                         {GetPage(kLink), Log(kEmulation)},
                         MirrorReads(),
                         Download(StartLink('e'), 'e')}),
       .options = {{'c', "0"}},
       .locations = {MirrorTarget('e')}},
      {.name = "UnwantedMirrorInEveryAttempt",
       .pages = {kPublic, kPublic, kPublic},
       .expected = Then({Opening(),
                         {GetPage(kLink), Log(kEmulation)},
                         MirrorReads('c'),
                         Discard(StartLink('c')),
                         {GetPage(kLink), Log(kEmulation)},
                         MirrorReads('c'),
                         Discard(StartLink('c')),
                         {GetPage(kLink), Log(kEmulation)},
                         MirrorReads('c'),
                         {Log("Обойти выбранные подсети не удалось.")},
                         Download(StartLink('c'), 'c')}),
       .options = {{'c', "0"}, {'g', "0"}},
       .locations = {MirrorTarget('c')}},
      {.name = "TheDiscardLineShowsTheLinkUnescaped",
       .pages = {pages::Page(pages::NameBlock("a b.zip") +
                             Site(R"(<a href="/disk/start/f-{site}/1/a b.zip">x</a>)")),
                 pages::Page(pages::NameBlock("a b.zip") +
                             Site(R"(<a href="/disk/start/b-{site}/1/a b.zip">x</a>)"))},
       .expected =
           Then({Opening(),
                 {GetPage(kLink), Log(kEmulation)},
                 MirrorReads('f'),
                 Discard(Site("http://{site}/disk/start/f-{site}/1/a b.zip")),
                 {GetPage(kLink), Log(kEmulation)},
                 MirrorReads(),
                 {HTTPHead(Site("http://{site}/disk/start/b-{site}/1/a%20b.zip")), GetLocation(),
                  Log(Site("Скачиваю с подсети b-{site}")), SetResult(MirrorTarget('b') + "#/a b.zip|0|1")}}),
       .options = {{'f', "0"}},
       .locations = {MirrorTarget('b')},
       .nameAfter = "a b.zip"},
      {.name = "HttpsLinkInDebugModeIsLogged",
       .pages = {""},
       .expected = {Log(kBannerLine), ModQuery(Site("https://{site}/disk/1.html")), ProgName(),
                    Log(Site("* GET URL: <https://{site}/disk/1.html>")),
                    GetPage(Site("https://{site}/disk/1.html"))},
       .nameAfter = "",
       .link = Site("https://{site}/disk/1.html"),
       .mode = 1},
  };
}

// gtest prints each row by its name in failure messages.
void PrintTo(const Scenario& row, std::ostream* os) { *os << row.name; }

class Jobs : public PluginTest, public testing::WithParamInterface<Scenario> {};

TEST_P(Jobs, Resolve) {
  const Scenario& s = GetParam();
  host.missing = s.missing;
  host.Init(s.mode, s.folder.c_str());
  // The prior name is held before this row's replies are queued.
  if (!s.priorName.empty()) HoldName(host, s.priorName);
  // One Reply per page request, each delivering a single page; once the queue is used up the host
  // delivers nothing more.
  for (const auto& page : s.pages) host.replies["HostGetPage"].push_back({page});
  for (const auto& location : s.locations) host.replies["GetLocation"].push_back({location});
  for (const auto& [letter, value] : s.options)
    host.options[std::string("ZelvoDiskTrumo/NoDiscard_") + letter] = value;

  plugin::GetDirectLink(W(s.link).c_str());

  // The whole transcript is compared, so any extra, missing or reordered host call fails the row.
  EXPECT_EQ(host.calls, s.expected);
  EXPECT_EQ(NameHeld(host), s.nameAfter);
}

INSTANTIATE_TEST_SUITE_P(PlgGetDirectLink, Jobs, testing::ValuesIn(Scenarios()),
                         [](const auto& row) { return row.param.name; });

using JobFiles = PluginTest;

// At the start of every job, even outside debug mode, ZelvoDisk1.html and ZelvoDisk2.html are
// deleted from the folder and other files are left alone.
TEST_F(JobFiles, EveryJobDeletesThePreviousPageCopies) {
  TempFolder folder;
  const std::string first = folder.MakeFile("ZelvoDisk1.html");
  const std::string second = folder.MakeFile("ZelvoDisk2.html");
  const std::string other = folder.MakeFile("ZelvoDisk.gif");
  host.Init(0, folder.Prefix().c_str());
  // A null link is treated as empty: ModQuery and GetPage both get "", and with no page queued the
  // job ends after the fetch.
  plugin::GetDirectLink(nullptr);
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_FALSE(std::filesystem::exists(second));
  EXPECT_TRUE(std::filesystem::exists(other));
  EXPECT_EQ(host.calls, (Transcript{Log(kBannerLine), ModQuery(""), GetPage("")}));
}

TEST_F(JobFiles, AHugePageIsJudgedLikeASmallOne) {
  host.Init();
  // 50u << 20 is 52,428,800 bytes of filler in front of the name block and start anchor; both must
  // still be found.
  std::string page =
      pages::Page(std::string(50u << 20, 'x') + pages::NameBlock("big.bin") + pages::StartAnchor('a'));
  host.replies["HostGetPage"] = {{page}};
  host.replies["GetLocation"] = {{MirrorTarget('a')}};
  plugin::GetDirectLink(kLink.c_str());
  ASSERT_FALSE(host.calls.empty());
  // The answer joins the redirect target, "#/", the file name and "|0|1".
  EXPECT_EQ(host.calls.back(), SetResult(MirrorTarget('a') + "#/big.bin|0|1"));
}

}  // namespace
}  // namespace zelvo::test

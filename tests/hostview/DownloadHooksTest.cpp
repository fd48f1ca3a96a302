// The hooks for ended downloads: the advice logged for a failed one, and the name proposed for
// a finished one, made free in the download's folder.
#include <gtest/gtest.h>

#include <optional>

#include "Jobs.h"
#include "Pages.h"
#include "PluginTest.h"
#include "TempFolder.h"

namespace zelvo::test {
namespace {

using namespace expect;

// The 416 phrase is looked for in the content, matched in any letter case, as the
// PhraseInAnyLetterCase row shows.
const std::string k416Page = "<html><head><title>416 Requested Range Not Satisfiable</title></head></html>";
// The five advice lines, logged in this order for a 416.
const Transcript kAdvice = {
    Log("Ошибка 416 Requested Range Not Satisfiable (запрашиваемый диапазон не достижим)."),
    Log("СКОРЕЕ ВСЕГО ФАЙЛ УЖЕ ПОЛНОСТЬЮ СКАЧАН."),
    Log("Если вы качаете архив, то попробуйте его распаковать."),
    Log("Если при распаковке не будет ошибок, то вручную удалите ссылку из списка."),
    Log("Если при распаковке будут ошибки, то удалите файл и перекачайте его заново."),
};

// The page padded with blanks to the given length.
std::string Padded(std::string page, std::size_t length) { return page.append(length - page.size(), ' '); }

// A nullopt text or content is passed on as a null pointer. The mode defaults to 1 because the
// OnlyInDebugMode row shows that mode 0 logs nothing. `first` goes in as the first argument, which
// the last row shows is not read.
struct ErrorCase {
  const char* name;
  std::optional<std::string> errorText;
  std::optional<std::string> content;
  Transcript expected;
  uint32_t mode = 1;
  uint32_t first = 0;
};

void PrintTo(const ErrorCase& row, std::ostream* os) { *os << row.name; }

class ErrorHook : public PluginTest, public testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorHook, Logs) {
  const ErrorCase& c = GetParam();
  host.Init(c.mode);
  // nullopt becomes nullptr, so the hook also meets null strings.
  plugin::OnError(c.first, c.errorText ? c.errorText->c_str() : nullptr,
                  c.content ? c.content->c_str() : nullptr);
  EXPECT_EQ(host.calls, c.expected);
}

// Worked rows: the error text must be exactly "Downloaded html", so a different case or a blank on
// either side silences the hook. Content of 1023 bytes is searched but 1024 bytes is not, which
// puts the limit between them. A server error line is logged before the advice.
INSTANTIATE_TEST_SUITE_P(
    PlgOnError, ErrorHook,
    testing::Values(
        ErrorCase{"RangeNotSatisfiable", "Downloaded html", k416Page, kAdvice},
        ErrorCase{"OnlyInDebugMode", "Downloaded html", k416Page, {}, 0},
        ErrorCase{"PhraseInAnyLetterCase", "Downloaded html", "416 rEQUESTED RANGE not Satisfiable", kAdvice},
        ErrorCase{"ServerErrorMessage",
                  "Downloaded html",
                  "<h1>503 Service Temporarily Unavailable</h1>",
                  {Log("503 Service Temporarily Unavailable (сервис недоступен).")}},
        ErrorCase{"ServerErrorThenAdvice", "Downloaded html",
                  "<h1>500 Internal Server Error</h1> 416 Requested Range Not Satisfiable",
                  Then({{Log("500 Internal Server Error (внутренняя ошибка сервера).")}, kAdvice})},
        ErrorCase{"ErrorTextInOtherLetterCase", "downloaded HTML", k416Page, {}},
        ErrorCase{"ErrorTextWithABlankBefore", " Downloaded html", k416Page, {}},
        ErrorCase{"ErrorTextWithABlankAfter", "Downloaded html ", k416Page, {}},
        ErrorCase{"NullErrorText", std::nullopt, k416Page, {}},
        ErrorCase{"ContentOf1023BytesIsRead", "Downloaded html", Padded(k416Page, 1023), kAdvice},
        ErrorCase{"ContentOf1024BytesIsNot", "Downloaded html", Padded(k416Page, 1024), {}},
        ErrorCase{"EmptyContent", "Downloaded html", "", {}},
        ErrorCase{"NullContent", "Downloaded html", std::nullopt, {}},
        ErrorCase{"OrdinaryPage", "Downloaded html", pages::Public(), {}},
        ErrorCase{"FirstArgumentIsNotRead", "Downloaded html", k416Page, kAdvice, 1, 0xFFFFFFFFu}),
    [](const auto& row) { return std::string(row.param.name); });

// One row: the name held before OnSuccess, the files and folders already present, and the proposal
// and held name expected afterwards.
struct SuccessCase {
  const char* name;
  std::string pageName;                      // the file name held before the call
  std::optional<std::string> proposal;       // relative to the folder; nothing for no answer
  std::vector<std::string> files = {};       // files in the download's folder
  std::vector<std::string> folders = {};     // folders in it
  std::string downloaded = "4711.bin";       // the downloaded file's name in the folder
  std::string nameAfter = "";                // the name held afterwards, when not the page name
  // nullopt leaves the host's default ProgName answer in place.
  std::optional<std::string> progName = {};  // the host's ProgName answer
};

void PrintTo(const SuccessCase& row, std::ostream* os) { *os << row.name; }

class SuccessHook : public PluginTest, public testing::WithParamInterface<SuccessCase> {};

TEST_P(SuccessHook, Proposes) {
  const SuccessCase& c = GetParam();
  // Each row gets a fresh folder, so the names made by one row never collide with another's.
  TempFolder folder;
  for (const auto& name : c.files) folder.MakeFile(name);
  for (const auto& name : c.folders) folder.MakeFolder(name);
  host.Init();
  if (c.progName) host.replies["ProgName"] = {{*c.progName}};
  // An empty page name means no name is held, which is the NoName row.
  if (!c.pageName.empty()) jobs::HoldName(host, c.pageName);

  plugin::OnSuccess(0, 0, folder.Path(c.downloaded).c_str());

  // Every row expects ProgName first, and then a SetResult with the full path only when a proposal
  // is due.
  Transcript expected = {ProgName()};
  if (c.proposal) expected.push_back(SetResult(folder.Path(*c.proposal)));
  EXPECT_EQ(host.calls, expected);
  // nameAfter, when set, is what the hook leaves held. For example, "my%20file" is held afterwards
  // as "my file".
  EXPECT_EQ(jobs::NameHeld(host), c.nameAfter.empty() ? c.pageName : c.nameAfter);
}

INSTANTIATE_TEST_SUITE_P(
    PlgOnSuccess, SuccessHook,
    testing::Values(
        SuccessCase{"ThePageName", "report.zip", "report.zip"},
        SuccessCase{"NumberBeforeTheExtension", "report.zip", "report_1.zip", {"report.zip"}},
        SuccessCase{
            "NextFreeNumber", "report.zip", "report_3.zip", {"report.zip", "report_1.zip", "report_2.zip"}},
        SuccessCase{"NumberAtTheEndWithoutExtension", "README", "README_1", {"README"}},
        SuccessCase{"BeforeTheLastDotOnly", "a.tar.gz", "a.tar_1.gz", {"a.tar.gz"}},
        SuccessCase{"LeadingDotIsAllExtension", ".profile", "_1.profile", {".profile"}},
        SuccessCase{"AFolderOfThatNameIsNotAFile", "report.zip", "report.zip", {}, {"report.zip"}},
        SuccessCase{
            "NumberedFolderIsNotAFileEither", "report.zip", "report_1.zip", {"report.zip"}, {"report_1.zip"}},
        SuccessCase{"AlreadyBearsTheName", "report.zip", std::nullopt, {"report.zip"}, {}, "report.zip"},
        SuccessCase{"LetterCaseCounts", "report.zip", "report.zip", {}, {}, "REPORT.ZIP"},
        SuccessCase{
            "EscapedBlanks", "my%20report%20.zip", "my report .zip", {}, {}, "4711.bin", "my report .zip"},
        SuccessCase{"EscapesLeftToRight", "%%2020.txt", "% 20.txt", {}, {}, "4711.bin", "% 20.txt"},
        // Windows would drop the blank and name another file; the name is made safe again.
        SuccessCase{
            "AnEscapedBlankAtTheEndGoes", "report.zip%20", "report.zip", {}, {}, "4711.bin", "report.zip"},
        SuccessCase{
            "BlanksRewrittenBeforeTheSameNameTest", "my%20file", std::nullopt, {}, {}, "my file", "my file"},
        SuccessCase{"NoName", "", std::nullopt},
        SuccessCase{"AnotherProgramNamesItself",
                    "my%20file",
                    std::nullopt,
                    {},
                    {},
                    "4711.bin",
                    "my file",
                    "Загрузчик"},
        SuccessCase{"EmptyProgramNameGoesOn", "report.zip", "report.zip", {}, {}, "4711.bin", "", ""}),
    [](const auto& row) { return std::string(row.param.name); });

using Proposal = PluginTest;

// With no ProgName service the host records no such call. A bare name or a null path yields the
// held name alone, while "C:download.bin" keeps its "C:" prefix.
TEST_F(Proposal, APathWithoutFolderGivesTheNameAlone) {
  host.missing = {"ProgName"};
  host.Init();
  jobs::HoldName(host, "zelvo-proposal-test.zip");
  plugin::OnSuccess(0, 0, "download.bin");
  plugin::OnSuccess(0, 0, nullptr);
  plugin::OnSuccess(0, 0, "C:download.bin");
  EXPECT_EQ(host.calls,
            (Transcript{SetResult("zelvo-proposal-test.zip"), SetResult("zelvo-proposal-test.zip"),
                        SetResult("C:zelvo-proposal-test.zip")}));
}

// Without HostSetResult, only the ProgName query is recorded and no proposal reaches the host.
TEST_F(Proposal, NoResultCallbackDropsTheProposal) {
  host.missing = {"HostSetResult"};
  host.Init();
  jobs::HoldName(host, "report.zip");
  plugin::OnSuccess(0, 0, "D:\\downloads\\4711.bin");
  EXPECT_EQ(host.calls, Transcript{ProgName()});
}

// Whatever name a page shows, the proposal names a file inside the download's folder; a name
// with nothing left to keep gives no proposal at all.
TEST_F(Proposal, AHostileNameStaysInTheFolder) {
  TempFolder folder;
  // Path separators, colons and '|' become '_'. A reserved device name gains a leading '_'. Names
  // made only of dots and blanks, after %20 is decoded, give no proposal. "%2e%2e%2f" stays as it
  // is.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"..\\..\\Windows\\evil.exe", ".._.._Windows_evil.exe"},
      {"../../evil.exe", ".._.._evil.exe"},
      {"C:\\evil.exe", "C__evil.exe"},
      {"..", std::nullopt},
      {". .", std::nullopt},
      {"..%20", std::nullopt},
      {"%20..%20", std::nullopt},
      {"evil.exe%20", "evil.exe"},
      {"CON%20.txt", "_CON .txt"},
      {"a:b|c", "a_b_c"},
      {"%2e%2e%2f", "%2e%2e%2f"},
  };
  for (const auto& [name, expected] : cases) {
    host.Init();
    // A full job holds the page's name. Clearing the calls afterwards leaves only the calls that
    // OnSuccess makes.
    host.replies["HostGetPage"] = {{pages::Page(pages::NameBlock(name) + pages::StartAnchor('c'))}};
    host.replies["GetLocation"] = {{jobs::MirrorTarget('c')}};
    plugin::GetDirectLink(jobs::kLink.c_str());
    host.calls.clear();

    plugin::OnSuccess(0, 0, folder.Path("download.bin").c_str());

    // When there is no proposal, ProgName is the only call.
    if (!expected) {
      EXPECT_EQ(host.calls, Transcript{ProgName()}) << name;
      continue;
    }
    ASSERT_FALSE(host.calls.empty()) << name;
    // The proposal is the last call, and its path lies inside the download's folder.
    EXPECT_EQ(host.calls.back(), SetResult(folder.Path(*expected))) << name;
  }
}

}  // namespace
}  // namespace zelvo::test

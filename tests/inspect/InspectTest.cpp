// zelvo-inspect on pages made as the emulator makes them, from its templates: the whole report
// (as a pipe gets it, without colours) and the exit code of the built program.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "Iconv.h"
#include "ServiceConfig.h"

namespace {

using Fields = std::map<std::string, std::string>;

// Reads a page template in binary mode, so its line ends and bytes reach the page unchanged.
std::string Template(const std::string& name) {
  std::ifstream in(std::string(ZT_SERVICE_PAGES) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Fill(std::string text, const Fields& fields) {
  for (const auto& [field, value] : fields) {
    const std::string placeholder = "{{" + field + "}}";
    for (std::size_t at = 0; (at = text.find(placeholder, at)) != std::string::npos; at += value.size())
      text.replace(at, placeholder.size(), value);
  }
  return text;
}

// The file's page frame around a body, in the charset it declares, as the emulator serves it.
std::string FilePage(const std::string& body, bool utf8, const std::string& file = "file.bin") {
  // Placeholders of the body template: the service host, mirror "b", scenario "public" and the
  // file name. The body is filled first and then set into the frame's {{body}}.
  const Fields fields = {
      {"service", std::string(zelvo::kServiceHost)}, {"mirror", "b"}, {"scenario", "public"}, {"file", file}};
  // The frame is filled in UTF-8 because its name and size carry Cyrillic. The whole page is
  // converted afterwards rather than field by field.
  const std::string page = Fill(Template("file.html"), {{"charset", utf8 ? "utf-8" : "windows-1251"},
                                                        {"name", "Отчёт за 2026 год.zip"},
                                                        {"size", "64 КБ"},
                                                        {"body", Fill(Template(body), fields)}});
  // A Windows-1251 page has every byte converted, so its bytes match the charset it declares.
  return utf8 ? page : zelvo::hostkit::Cp1251FromUtf8(page);
}

// Replaces the first occurrence only. A missing `from` fails the running test and leaves the text
// as it was, so a template that loses a test's anchor shows up as a failure instead of a silent
// pass.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The reports are written for the default host name. "{N + host}" is a place behind the page's
// first host name, "{N + 2 hosts}" a size that holds it twice: N moved by the length this build's
// name adds; "{service}" is the name itself.
std::string ForThisBuild(std::string report, const std::string& folder) {
  // How much longer this build's host is than the 17-letter default host, kept signed so that a
  // shorter host gives a negative shift instead of wrapping. Example: a 20-letter host gives 3, so
  // "{364 + host}" becomes 367 and "{452 + 2 hosts}" becomes 458.
  const auto extra =
      static_cast<long>(zelvo::kServiceHost.size()) - static_cast<long>(sizeof "zelvodisk.example" - 1);
  // Captures the base number and which shift to apply; other brace texts such as "{service}" are
  // left for the replacements below.
  const std::regex number(R"(\{(\d+) \+ (host|2 hosts)\})");
  std::string out;
  auto from = report.cbegin();
  // Copies the text between matches as it is and puts the shifted number in place of each match.
  // `from` trails the end of the last match, so the tail after it is appended once the loop ends.
  for (std::sregex_iterator it(report.begin(), report.end(), number), end; it != end; ++it) {
    out.append(from, (*it)[0].first);
    // "2 hosts" doubles the shift, for sizes that count the host name twice.
    out += std::to_string(std::stol((*it)[1]) + ((*it)[2] == "host" ? extra : 2 * extra));
    from = (*it)[0].second;
  }
  out.append(from, report.cend());
  // Replaced changes one occurrence per call, so the loop repeats until none is left. "{folder}"
  // is replaced once, on the page line that each report opens with.
  while (out.find("{service}") != std::string::npos)
    out = Replaced(out, "{service}", std::string(zelvo::kServiceHost));
  return Replaced(out, "{folder}", folder);
}

// What one run of the program gave.
struct Outcome {
  std::string output;  // standard output and error, in order
  // Stays -1 when popen failed or the program did not exit normally, for instance when a signal
  // ended it.
  int exitCode = -1;
};

// The built program with the arguments (shell words), and `wrap` around its command line.
Outcome Inspect(const std::string& arguments, const std::string& wrap = "%s 2>&1") {
  // The program path is single-quoted as one shell word, while `arguments` reach the shell as
  // written. Callers therefore quote paths themselves, and Save returns them quoted.
  const std::string command = "'" ZT_INSPECT "' " + arguments;
  Outcome run;
  // Only the first "%s" in `wrap` is replaced. The default "2>&1" sends standard error into the
  // same pipe, so `output` holds both streams in the order they were written.
  FILE* pipe = ::popen(Replaced(wrap, "%s", command).c_str(), "r");
  // If the shell cannot be started, the outcome stays empty with exit code -1.
  if (!pipe) return run;
  char buffer[4096];
  // Reads until fread returns 0 and appends exactly the bytes it got, so NUL and escape bytes in
  // the report survive.
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    run.output.append(buffer, got);
  // pclose waits for the shell and returns its wait status. A run ended by a signal fails
  // WIFEXITED and counts as -1.
  const int status = ::pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class InspectTest : public testing::Test {
 protected:
  // mkdtemp replaces the trailing XXXXXX inside the string's own buffer, so folder_ names the new
  // folder afterwards. If it fails, the test stops before any page is saved.
  void SetUp() override {
    folder_ = testing::TempDir() + "inspect-XXXXXX";
    ASSERT_NE(::mkdtemp(folder_.data()), nullptr);
  }
  // Removes the folder with everything the test saved in it, the FIFO and the large file included.
  // A nonzero status is reported but does not abort.
  void TearDown() override { EXPECT_EQ(std::system(("rm -rf '" + folder_ + "'").c_str()), 0); }

  // Writes the page's bytes unchanged and returns the path single-quoted, ready to go to Inspect
  // as one shell word. The temporary stream flushes and closes at the end of the statement, before
  // the path is used.
  std::string Save(const std::string& name, const std::string& page) {
    std::ofstream(folder_ + "/" + name, std::ios::binary) << page;
    return "'" + folder_ + "/" + name + "'";
  }

  // The test's own folder, made in SetUp. Reports print it, so expected texts carry "{folder}"
  // until ForThisBuild fills it in.
  std::string folder_;
};

// The report's "markers:" block: every marker missing, but those given with what follows their
// text ("found at byte 171 (line 3)", or "missing" and the line that shows the nearest match).
std::string Markers(const std::map<std::string, std::string>& seen) {
  // Every marker in the order the report lists them, with the text the report quotes for each. A
  // `seen` key that matches no name here is ignored.
  static const std::pair<std::string, std::string> kMarkers[] = {
      {"server error 500", R"("500 internal server error" (any letter case))"},
      {"server error 503", R"("503 service temporarily unavailable" (any letter case))"},
      {"server error 504", R"("504 gateway time-out" (any letter case))"},
      {"fatal error", R"("fatal error" (any letter case))"},
      {"deleted", R"("Файл удален")"},
      {"not found", R"("Несуществующая страница")"},
      {"service error", R"("Внутренняя ошибка сервиса")"},
      {"blocked", R"("Файл заблокирован")"},
      {"captcha", R"("введите число")"},
      {"password", R"("ввести пароль")"},
      {"wrong password", R"("Введите пароль")"},
      {"name block", R"("<dt class="name"><i class="")"},
      {"start link", R"("/disk/start/")"},
  };
  std::string block = "markers:\n";
  for (const auto& [name, text] : kMarkers) {
    // Pads "  name" to 20 columns so the quoted texts line up. "  captcha" (9 characters) gets 11
    // spaces; "  server error 500" (18) gets 2.
    std::string line = "  " + name;
    line.resize(20, ' ');
    const auto found = seen.find(name);
    // A marker absent from `seen` reads just "missing", with no nearest line, as on pages that
    // hold nothing close to it.
    block += line + text + ": " + (found == seen.end() ? "missing" : found->second) + "\n";
  }
  return block;
}

// One page of the table test. `name` is both the saved file's name and the trace label, `report`
// holds the ForThisBuild placeholders, and `exitCode` is what the program must end with.
struct PageCase {
  std::string name;
  std::string page;
  std::string report;
  int exitCode;
};

TEST_F(InspectTest, ReportsWhatThePluginSeesOnEachPage) {
  // Built once and shared, because the renamed and moved cases each change one marker of this very
  // page. "filename" adds 4 bytes to "name", so that page grows from 452 to 456 and its start link
  // moves from 364 to 368. "/disk/begin/" is as long as "/disk/start/", so the moved page keeps
  // 452.
  const std::string filePage = FilePage("start.html", false);
  // In the hostile case the file and page names hold real ESC and BEL bytes, while the expected
  // report holds the text \x1b written literally in raw strings. The report must print control
  // bytes escaped rather than pass them on. Exit code 2 marks the cases where the job ends with no
  // answer.
  const PageCase cases[] = {
      {"file-1251.html", filePage,
       R"(page: {folder}/file-1251.html
size: {452 + 2 hosts} bytes
code page: Windows-1251, read as it is (it does not declare UTF-8)
)" +
           Markers({{"name block", R"~(found at byte 171 (line 3))~"},
                    {"start link", R"~(found at byte {364 + host} (line 5))~"}}) +
           R"(verdict: a file page (no marker ends the job, and none asks for a captcha or a password)
no known verdict marker matched, nor the captcha or the password marker; the nearest of each:
  server error 500, server error 503, server error 504, fatal error, deleted, not found, service error, blocked, captcha, password: nothing near
answer: the direct link that the start link redirects to, with the file name after "#/"
file name: "Отчёт за 2026 год.zip"
start link: http://{service}/disk/start/b-{service}/public/file.bin
mirror: b
)",
       0},
      {"file-utf8.html", FilePage("start.html", true),
       R"(page: {folder}/file-utf8.html
size: {513 + 2 hosts} bytes
code page: declares UTF-8, converted to Windows-1251 as the plug-in does ({445 + 2 hosts} bytes; the places below count in the converted text)
)" +
           Markers({{"name block", R"~(found at byte 164 (line 3))~"},
                    {"start link", R"~(found at byte {357 + host} (line 5))~"}}) +
           R"(verdict: a file page (no marker ends the job, and none asks for a captcha or a password)
no known verdict marker matched, nor the captcha or the password marker; the nearest of each:
  server error 500, server error 503, server error 504, fatal error, deleted, not found, service error, blocked, captcha, password: nothing near
answer: the direct link that the start link redirects to, with the file name after "#/"
file name: "Отчёт за 2026 год.zip"
start link: http://{service}/disk/start/b-{service}/public/file.bin
mirror: b
)",
       0},
      {"deleted.html", FilePage("deleted.html", false),
       R"(page: {folder}/deleted.html
size: 360 bytes
code page: Windows-1251, read as it is (it does not declare UTF-8)
)" +
           Markers({{"deleted", R"~(found at byte 282 (line 4))~"},
                    {"name block", R"~(found at byte 171 (line 3))~"}}) +
           R"(verdict: the file was deleted
  decided by the marker "deleted"
answer: %deleted%
file name: not read (the job ends with the verdict)
start link: not read (the job ends with the verdict)
)",
       0},
      {"gateway-error.html", zelvo::hostkit::Cp1251FromUtf8(Template("gateway-error.html")),
       R"(page: {folder}/gateway-error.html
size: 157 bytes
code page: Windows-1251, read as it is (it does not declare UTF-8)
)" + Markers({{"server error 504", R"~(found at byte 20 (line 2))~"}}) +
           R"(verdict: a server error page: 504 Gateway Time-out (шлюз не отвечает).
  decided by the marker "server error 504"
answer: %504 Gateway Time-out (шлюз не отвечает).
file name: not read (the job ends with the verdict)
start link: not read (the job ends with the verdict)
)",
       0},
      {"captcha.html", FilePage("captcha.html", false),
       R"(page: {folder}/captcha.html
size: 455 bytes
code page: Windows-1251, read as it is (it does not declare UTF-8)
)" +
           Markers({{"captcha", R"~(found at byte 294 (line 4))~"},
                    {"name block", R"~(found at byte 171 (line 3))~"}}) +
           R"(verdict: a challenge: captcha
answer: none yet: the job posts its answer and goes on with the page that comes back
file name: "Отчёт за 2026 год.zip" on this page (the job reads it from the page the post brings back)
start link: none on this page (the job reads it from the page the post brings back)
)",
       0},
      {"name-renamed.html", Replaced(filePage, R"(<dt class="name">)", R"(<dt class="filename">)"),
       R"(page: {folder}/name-renamed.html
size: {456 + 2 hosts} bytes
code page: Windows-1251, read as it is (it does not declare UTF-8)
)" +
           Markers({{"name block", R"~(missing
    nearest: "<dt class="" at byte 171 (line 3), where the page reads "<dt class="filename">")~"},
                    {"start link", R"~(found at byte {368 + host} (line 5))~"}}) +
           R"(verdict: a file page (no marker ends the job, and none asks for a captcha or a password)
no known verdict marker matched, nor the captcha or the password marker; the nearest of each:
  server error 500, server error 503, server error 504, fatal error, deleted, not found, service error, blocked, captcha, password: nothing near
answer: the direct link that the start link redirects to, with the file name after "#/"
file name: none
!! the name-block marker "<dt class="name"><i class="" is missing, so the answer carries no file name
start link: http://{service}/disk/start/b-{service}/public/file.bin
mirror: b
)",
       0},
      {"start-moved.html", Replaced(filePage, "/disk/start/", "/disk/begin/"),
       R"(page: {folder}/start-moved.html
size: {452 + 2 hosts} bytes
code page: Windows-1251, read as it is (it does not declare UTF-8)
)" + Markers({{"name block", R"~(found at byte 171 (line 3))~"}, {"start link", R"~(missing
    nearest: "/disk/" at byte {364 + host} (line 5), where the page reads "/disk/begin/b-{service}/public/file.bin">")~"}}) +
           R"(verdict: a file page (no marker ends the job, and none asks for a captcha or a password)
no known verdict marker matched, nor the captcha or the password marker; the nearest of each:
  server error 500, server error 503, server error 504, fatal error, deleted, not found, service error, blocked, captcha, password: nothing near
answer: none
file name: "Отчёт за 2026 год.zip"
start link: none
!! the start-link marker "/disk/start/" is missing, so the job ends with no answer
!! no known verdict marker matched either: if the page should have ended the job, or asked for a captcha or a password, its marker changed; the nearest of each is listed under the verdict
)",
       2},
      {"hostile\x1b[2J.html", FilePage("start.html", false, "file\x1b]0;title\x07.bin"),
       R"(page: {folder}/hostile\x1b[2J.html
size: {462 + 2 hosts} bytes
code page: Windows-1251, read as it is (it does not declare UTF-8)
)" +
           Markers({{"name block", R"~(found at byte 171 (line 3))~"},
                    {"start link", R"~(found at byte {364 + host} (line 5))~"}}) +
           R"(verdict: a file page (no marker ends the job, and none asks for a captcha or a password)
no known verdict marker matched, nor the captcha or the password marker; the nearest of each:
  server error 500, server error 503, server error 504, fatal error, deleted, not found, service error, blocked, captcha, password: nothing near
answer: the direct link that the start link redirects to, with the file name after "#/"
file name: "Отчёт за 2026 год.zip"
start link: http://{service}/disk/start/b-{service}/public/file\x1b]0;title\x07.bin
mirror: b
)",
       0},
      {"empty.html", "",
       R"(page: {folder}/empty.html
size: 0 bytes
code page: Windows-1251, read as it is (it does not declare UTF-8)
!! the page is empty, so the job ends with no answer
)",
       2},
  };
  // Each case saves its own file into the same folder and runs the program once. The whole output
  // is compared after the expected report is adjusted for this build's host and the test's folder.
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome run = Inspect(Save(c.name, c.page));
    EXPECT_EQ(run.output, ForThisBuild(c.report, folder_));
    EXPECT_EQ(run.exitCode, c.exitCode);
  }
}

// Each marker changed by one letter, as a service rewording a page would: the report gives the
// longest start (or end) of the marker that the page holds, with the page's text there; a verdict
// marker is listed again under the verdict, which no known verdict marker decided.
TEST_F(InspectTest, FindsEachMarkerChangedByOneLetter) {
  // The marker's name, a page text carrying it with one letter changed, and the nearest match the
  // report should quote.
  const struct {
    std::string marker, changed, nearest;
  } cases[] = {
      {"server error 500", R"(500 internal servar error)",
       R"("500 internal serv" at byte 15 (line 1), where the page reads "500 internal servar error</p>")"},
      {"server error 503", R"(503 service temporarily unavailabie)",
       R"("503 service temporarily unavailab" at byte 15 (line 1), where the page reads "503 service temporarily unavailabie</p>")"},
      {"server error 504", R"(504 gateway tyme-out)",
       R"("504 gateway t" at byte 15 (line 1), where the page reads "504 gateway tyme-out</p>")"},
      {"fatal error", R"(fatal errar)",
       R"("fatal err" at byte 15 (line 1), where the page reads "fatal errar</p>")"},
      {"deleted", R"(Файл удалён)",
       R"("Файл удал" at byte 15 (line 1), where the page reads "Файл удалён</p>")"},
      {"not found", R"(Несуществующая страпица)",
       R"("Несуществующая стра" at byte 15 (line 1), where the page reads "Несуществующая страпица</p>")"},
      {"service error", R"(Внутренняя ошибка сервиза)",
       R"("Внутренняя ошибка серви" at byte 15 (line 1), where the page reads "Внутренняя ошибка сервиза</p>")"},
      {"blocked", R"(Файл заблокировал)",
       R"("Файл заблокирова" at byte 15 (line 1), where the page reads "Файл заблокировал</p>")"},
      {"captcha", R"(введите чесло)",
       R"("введите ч" at byte 15 (line 1), where the page reads "введите чесло</p>")"},
      {"password", R"(ввести парель)",
       R"("ввести пар" at byte 15 (line 1), where the page reads "ввести парель</p>")"},
      {"wrong password", R"(Введите паролъ)",
       R"("Введите парол" at byte 15 (line 1), where the page reads "Введите паролъ</p>")"},
      {"name block", R"(<dt class="nane"><i class=")",
       R"("<dt class="na" at byte 15 (line 1), where the page reads "<dt class="nane">")"},
      {"start link", R"(/disk/stort/)",
       R"("/disk/st" at byte 15 (line 1), where the page reads "/disk/stort/</p>")"},
      // A letter changed near the start: the end of the marker is what the page holds.
      {"deleted", "Фаил удален",
       R"(end "л удален" at byte 18 (line 1), where the page reads "<p>Фаил удален")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.marker);
    // The changed text starts after "<html><body><p>", which is 15 bytes, so the nearest match is
    // reported at byte 15 (places count from 0). In the last case the end "л удален" starts three
    // letters further on, at 18, since Windows-1251 gives one byte per letter.
    const std::string page =
        zelvo::hostkit::Cp1251FromUtf8("<html><body><p>" + c.changed + "</p></body></html>");
    const Outcome run = Inspect(Save("changed.html", page));
    const std::string& nearest = c.nearest;
    std::string line = "  " + c.marker;
    line.resize(20, ' ');
    // The marker's own line in the block, found by its padded name at the start of a line.
    EXPECT_NE(run.output.find("\n" + line), std::string::npos) << run.output;
    const std::size_t at = run.output.find("\n" + line);
    // The first ": missing" after that line must be the marker's own, since found markers end
    // their line with a place instead. It must go straight on to the nearest match on the next
    // line, indented four spaces.
    EXPECT_EQ(run.output.substr(run.output.find(": missing\n", at))
                  .find(": missing\n    nearest: " + nearest + "\n"),
              0u)
        << run.output;
    // The verdict markers, the captcha's and the password's: the page fell through to a file page.
    if (c.marker != "wrong password" && c.marker != "name block" && c.marker != "start link") {
      // Under the verdict the same nearest text follows the marker's name.
      EXPECT_NE(
          run.output.find("no known verdict marker matched, nor the captcha or the password marker; the "
                          "nearest of each:\n  " +
                          c.marker + ": " + nearest + "\n"),
          std::string::npos)
          << run.output;
    }
  }
}

// On a terminal the line that explains the end stands out in bold red, without the "!! " that a
// pipe gets, and the page's control bytes are still shown escaped.
TEST_F(InspectTest, StandsOutInRedOnATerminal) {
  // Renames the name block and puts control bytes in the file name, so one run shows both the red
  // line and the escaping.
  const std::string page = Replaced(FilePage("start.html", false, "file\x1b]0;title\x07.bin"),
                                    R"(<dt class="name">)", R"(<dt class="filename">)");
  // script runs the command on a pseudo-terminal, so the program sees a terminal on its output. -q
  // keeps script's own messages out, -e passes the program's exit code on, and /dev/null takes the
  // typescript. Line ends come back as "\r\n" through the terminal.
  const Outcome run = Inspect(Save("page.html", page), "script -qec \"%s\" /dev/null");
  // ESC[1;31m switches to bold red and ESC[0m resets it; the line must follow "file name: none"
  // directly.
  EXPECT_NE(run.output.find(
                "file name: none\r\n\x1b[1;31mthe name-block marker \"<dt class=\"name\"><i class=\"\" is "
                "missing, so the answer carries no file name\x1b[0m\r\n"),
            std::string::npos)
      << run.output;
  // A raw string: the report must show the backslash texts \x1b and \x07, not the bytes
  // themselves.
  EXPECT_NE(run.output.find(R"(/public/file\x1b]0;title\x07.bin)"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("!! "), std::string::npos);
  // A missing name block alone does not end the job, so the exit code stays 0.
  EXPECT_EQ(run.exitCode, 0);
}

// Pages that the plug-in reads otherwise than they look: one cut short by a NUL (the host hands a
// page over as a text), and one that declares UTF-8 but is not.
TEST_F(InspectTest, SaysWhereAPageIsNotWhatItSeems) {
  const std::string filePage = FilePage("start.html", false);
  // The length-7 constructor keeps the NUL that a plain literal would stop at. The NUL then sits
  // right after "<body>", at the byte the report names.
  const std::string cut = Replaced(filePage, "<body>", std::string("<body>\0", 7));
  const std::string falseUtf8 =
      Replaced(filePage, "charset=windows-1251", "charset=utf-8");  // its bytes stay Windows-1251
  const struct {
    std::string name, page, line;
    int exitCode;
  } cases[] = {
      {"cut.html", cut,
       "!! the page holds a NUL byte at byte 148: the plug-in reads it only up to there, and so does this "
       "report\n",
       2},
      {"false-utf8.html", falseUtf8, "; it is not UTF-8 throughout, and what is not converts to \"_\"\n", 0},
  };
  // Only the line that explains each page is checked, not the whole report. The cut page ends with
  // 2, and the page that falsely declares UTF-8 still ends with 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome run = Inspect(Save(c.name, c.page));
    EXPECT_NE(run.output.find(c.line), std::string::npos) << run.output;
    EXPECT_EQ(run.exitCode, c.exitCode);
  }
}

// An archive is read page by page, each page's body as the plug-in would have had it (a page
// written in Unicode is in Windows-1251 again), and what is no page is passed over.
TEST_F(InspectTest, ReadsEachPageOfAnArchive) {
  // The same two changed pages as in the table test: one is still answered, the other ends with no
  // answer.
  const std::string renamed =
      Replaced(FilePage("start.html", false), R"(<dt class="name">)", R"(<dt class="filename">)");
  const std::string moved = Replaced(FilePage("start.html", false), "/disk/start/", "/disk/begin/");
  // One HAR entry. The page is converted to UTF-8, as archive texts are, and only quotes and
  // newlines are escaped for the JSON string; every other byte goes in as it is.
  const auto entry = [](const std::string& url, const std::string& type, const std::string& page,
                        const std::string& method = "GET") {
    const std::string text = zelvo::hostkit::Utf8FromCp1251(page);
    std::string escaped;
    for (const char c : text) escaped += c == '"' ? "\\\"" : c == '\n' ? "\\n" : std::string(1, c);
    return R"({"request": {"method": ")" + method + R"(", "url": ")" + url +
           R"("}, "response": {"status": 200, "headers": [{"name": "Content-Type", "value": ")" + type +
           R"("}], "content": {"mimeType": ")" + type + R"(", "text": ")" + escaped + R"("}}})";
  };
  // Entries 1 and 4 are pages of the job. The stylesheet (entry 2) and the HEAD (entry 3) must be
  // passed over, while entry numbers still count every entry in the archive's order.
  Save("user.har", R"({"log": {"version": "1.2", "entries": [)" +
                       entry("http://a.example/1.html", "text/html; charset=windows-1251", renamed) + ", " +
                       entry("http://a.example/s.css", "text/css", "a { }") + ", " +
                       // The host hands the plug-in no body of a HEAD: no page of the job's.
                       entry("http://a.example/1.html", "text/html; charset=windows-1251", moved, "HEAD") +
                       ", " + entry("http://a.example/2.html", "text/html; charset=windows-1251", moved) +
                       "]}}");
  // The archive's report is checked against the single-page reports the program makes for the same
  // pages saved as files.
  const Outcome archive = Inspect("'" + folder_ + "/user.har'");
  const Outcome first = Inspect(Save("1.html", renamed));
  const Outcome second = Inspect(Save("2.html", moved));
  // Turns a single page's report into the form it takes inside the archive report by rewriting its
  // page line.
  const auto named = [&](const Outcome& page, const std::string& file, const std::string& entryName) {
    return Replaced(page.output, "page: " + folder_ + "/" + file,
                    "page: " + folder_ + "/user.har, " + entryName);
  };
  // Each report ends with a newline and one more "\n" is added, so the two are separated by one
  // blank line.
  EXPECT_EQ(archive.output, named(first, "1.html", "entry 1: GET http://a.example/1.html (HTTP 200)") + "\n" +
                                named(second, "2.html", "entry 4: GET http://a.example/2.html (HTTP 200)"));
  // 2 here, the code the second page ends with on its own.
  EXPECT_EQ(archive.exitCode, 2);

  Save("none.har", R"({"log": {"entries": []}})");
  const Outcome none = Inspect("'" + folder_ + "/none.har'");
  // An archive with no entries is refused like an unreadable file, code 66, with the reason
  // printed in place of a report.
  EXPECT_EQ(none.output, "zelvo-inspect: cannot read " + folder_ + "/none.har: it holds no page\n");
  EXPECT_EQ(none.exitCode, 66);
}

// A usage error is 64; a page that cannot be read, 66, and a FIFO is refused without waiting for a
// writer.
TEST_F(InspectTest, RefusesWhatItCannotRead) {
  // Mode 0600 gives only the owner read and write. The run below would hang if the program opened
  // this pipe for reading before refusing it.
  ASSERT_EQ(::mkfifo((folder_ + "/fifo.html").c_str(), 0600), 0);
  Save("large.html", "");
  // Grows the empty file to 16 << 20 = 16777216 bytes plus one without writing data, which is the
  // smallest size over the limit.
  ASSERT_EQ(::truncate((folder_ + "/large.html").c_str(), (16 << 20) + 1), 0);
  const struct {
    std::string arguments;
    std::string output;
    int exitCode;
  } cases[] = {
      {"", "zelvo-inspect: page is required (zelvo-inspect --help tells more)\n", 64},
      {"a.html b.html",
       "zelvo-inspect: The following argument was not expected: b.html (zelvo-inspect --help tells more)\n",
       64},
      {"'{folder}/none.html'", "zelvo-inspect: cannot read {folder}/none.html: No such file or directory\n",
       66},
      {"'{folder}'", "zelvo-inspect: cannot read {folder}: a folder, not a regular file\n", 66},
      {"'{folder}/fifo.html'", "zelvo-inspect: cannot read {folder}/fifo.html: a FIFO, not a regular file\n",
       66},
      {"'{folder}/large.html'", "zelvo-inspect: cannot read {folder}/large.html: larger than 16 MiB\n", 66},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    // Replaced requires its anchor, so only texts that hold "{folder}" go through it; each of them
    // holds it once.
    const std::string arguments = c.arguments.find("{folder}") == std::string::npos
                                      ? c.arguments
                                      : Replaced(c.arguments, "{folder}", folder_);
    const std::string output =
        c.output.find("{folder}") == std::string::npos ? c.output : Replaced(c.output, "{folder}", folder_);
    // The empty case runs the program with no argument at all, and "a.html b.html" reaches it as
    // two words.
    const Outcome run = Inspect(arguments);
    EXPECT_EQ(run.output, output);
    EXPECT_EQ(run.exitCode, c.exitCode);
  }
}

// A report that never reached its reader fails the run, whatever the page said.
TEST_F(InspectTest, SaysWhenItsReportCannotBeWritten) {
  // The page barely matters, since each case must end with the write error whatever verdict it
  // would give.
  Save("page.html", "<html></html>");
  const struct {
    std::string wrap, output;
  } cases[] = {
      {"%s 2>&1 >/dev/full", "zelvo-inspect: cannot write the report to standard output\n"},
      {"%s 2>&1 >&-", "zelvo-inspect: standard output is closed: the report would have nowhere to go\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wrap);
    // The shell applies redirections from left to right. Standard error is joined to the pipe
    // first, then standard output is pointed at /dev/full, where every write fails, or closed by
    // >&-. Only the error message therefore reaches the pipe.
    const Outcome run = Inspect("'" + folder_ + "/page.html'", c.wrap);
    EXPECT_EQ(run.output, c.output);
    // 74 in both cases, whatever the page gave.
    EXPECT_EQ(run.exitCode, 74);
  }
}

}  // namespace

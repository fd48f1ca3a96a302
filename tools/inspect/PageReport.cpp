#include "PageReport.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

#include "BaseUtils/Cp1251.h"
#include "BaseUtils/PageAccess.h"
#include "BaseUtils/Platform.h"
#include "BaseUtils/ServerError.h"
#include "BaseUtils/Utf8.h"
#include "FileName.h"
#include "MirrorCheck.h"
#include "PageMarkers.h"
#include "PageVerdict.h"
#include "ServiceConfig.h"
#include "host/Messages.h"

namespace zelvo::inspect {
namespace {

using host::Shown;

// The short name of each marker of kPageMarkers, in the set's order.
constexpr std::array<std::string_view, kPageMarkers.count> kMarkerNames = {
    "server error 500", "server error 503", "server error 504", "fatal error", "deleted",
    "not found",        "service error",    "blocked",          "captcha",     "password",
    "wrong password",   "name block",       "start link",
};
static_assert(kServerErrors.size() == 4 && mark::kDeleted == 4, "the names follow kPageMarkers' order");
static_assert(!kMarkerNames.back().empty(), "every marker has its name");

// Text of the plug-in's code page, readable and safe on a terminal.
std::string Readable(std::string_view ansi) { return Shown(platform::AnsiToUtf8(ansi)); }

std::string Quoted(std::string_view ansi) { return "\"" + Readable(ansi) + "\""; }

std::size_t LineOf(std::string_view text, std::size_t at) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < at; ++i) line += text[i] == '\n';
  return line;
}

std::string MarkerLine(std::string_view text, const MarkerHits& hits, std::size_t index) {
  const Marker& marker = kPageMarkers.markers[index];
  std::string line = "  " + std::string(kMarkerNames[index]);
  line.resize(20, ' ');
  line += Quoted(marker.text);
  if (marker.ignoreCase) line += " (any letter case)";
  if (!hits.Found(index)) return line + ": missing";
  return line + ": found at byte " + std::to_string(hits.at[index]) + " (line " +
         std::to_string(LineOf(text, hits.at[index])) + ")";
}

// Where the longest start of a missing marker occurs, with the rest of its tag there: the place
// where the page's markup most likely changed. Nothing when not even its first four bytes occur.
std::optional<std::string> NearestMatch(std::string_view text, const Marker& marker) {
  for (std::size_t length = marker.text.size() - 1; length >= 4; --length) {
    const std::size_t at = text.find(marker.text.substr(0, length));
    if (at == std::string_view::npos) continue;
    std::string_view rest = text.substr(at, 80);
    const std::size_t tagEnd = rest.find('>', length);
    rest = rest.substr(
        0, std::min(rest.find('\n'), tagEnd == std::string_view::npos ? rest.size() : tagEnd + 1));
    return "    nearest: " + Quoted(marker.text.substr(0, length)) + " at byte " + std::to_string(at) +
           " (line " + std::to_string(LineOf(text, at)) + "), where the page reads " + Quoted(rest);
  }
  return std::nullopt;
}

std::string VerdictText(const Verdict& verdict) {
  switch (verdict.kind) {
    case VerdictKind::kServerError:
      return "a server error page: " + Readable(std::string_view(verdict.answer).substr(1));
    case VerdictKind::kDeleted:
      return "the file was deleted";
    case VerdictKind::kNotFound:
      return "the page does not exist (not found)";
    case VerdictKind::kInternalError:
      return "the service's internal error";
    case VerdictKind::kBlocked:
      return "the file is blocked (answered as deleted)";
  }
  return {};
}

// The mirror letters that the start link names, as the mirror check reads them.
std::string MirrorsOf(std::string_view startLink) {
  std::string letters;
  for (const char letter : kMirrorLetters)
    if (startLink.find(std::string(1, letter) + "-" + std::string(kServiceHost)) != std::string_view::npos)
      letters += letters.empty() ? std::string(1, letter) : std::string(", ") + letter;
  return letters;
}

class Report {
 public:
  void Say(std::string text) { report_.lines.push_back({std::move(text), false}); }
  void StandOut(std::string text) { report_.lines.push_back({std::move(text), true}); }
  void End(int code) { report_.exitCode = code; }
  PageReport Take() { return std::move(report_); }

 private:
  PageReport report_;
};

void ReportFileName(Report& report, const ScannedPage& page, bool fromThisPage) {
  const std::optional<std::string> name = FileNameAt(page.text, page.hits.at[mark::kNameBlock]);
  const std::string where =
      fromThisPage ? "" : " on this page (the job reads it from the page the post brings back)";
  if (name && !name->empty()) return report.Say("file name: " + Quoted(*name) + where);
  report.Say("file name: none" + where);
  if (!fromThisPage) return;
  if (!name)
    return report.StandOut("the name-block marker " + Quoted(kNameBlockStart) +
                           " is missing, so the answer carries no file name");
  report.StandOut("the name block holds no name between " + Quoted(kNameIconEnd) + " and " +
                  Quoted(kNameBlockEnd) + ", so the answer carries no file name");
}

// True when the start link leads the job on.
bool ReportStartLink(Report& report, const ScannedPage& page, bool fromThisPage) {
  const std::string where =
      fromThisPage ? "" : " on this page (the job reads it from the page the post brings back)";
  const std::string consequence = fromThisPage ? ", so the job ends with no answer" : "";
  if (!page.hits.Found(mark::kStartLink)) {
    report.Say("start link: none" + where);
    if (fromThisPage)
      report.StandOut("the start-link marker " + Quoted(kStartLinkMarker) + " is missing" + consequence);
    return false;
  }
  const std::string link = StartLinkAt(page.text, page.hits.at[mark::kStartLink]);
  if (link.empty()) {
    report.Say("start link: none" + where);
    if (fromThisPage)
      report.StandOut("the start link after " + Quoted(kStartLinkMarker) + " is never closed by " +
                      Quoted(kLinkEnd) + consequence);
    return false;
  }
  report.Say("start link: " + Readable(link) + where);
  const std::string mirrors = MirrorsOf(link);
  report.Say(mirrors.empty() ? "mirror: none of " + std::string(kMirrorLetters) +
                                   " (the mirror check lets the link through whatever the options say)"
                             : "mirror: " + mirrors);
  return true;
}

}  // namespace

PageReport InspectPage(std::string_view name, std::string_view saved) {
  Report report;
  report.Say("page: " + Shown(name));
  report.Say("size: " + std::to_string(saved.size()) + " bytes");
  // The host hands a page over as a text, which ends at its first NUL.
  if (const std::size_t nul = saved.find('\0'); nul != std::string_view::npos) {
    report.StandOut("the page holds a NUL byte at byte " + std::to_string(nul) +
                    ": the plug-in reads it only up to there, and so does this report");
    saved = saved.substr(0, nul);
  }
  const bool utf8 = DeclaresUtf8(saved);
  const ScannedPage page = ScanPage(utf8 ? platform::Utf8ToAnsi(saved) : std::string(saved));
  if (utf8)
    report.Say("code page: declares UTF-8, converted to Windows-1251 as the plug-in does (" +
               std::to_string(page.text.size()) + " bytes; the places below count in the converted text)" +
               (IsUtf8(saved) ? "" : "; it is not UTF-8 throughout, and what is not converts to \"_\""));
  else
    report.Say("code page: Windows-1251, read as it is (it does not declare UTF-8)");
  if (page.text.empty()) {
    report.StandOut("the page is empty, so the job ends with no answer");
    report.End(kNoAnswer);
    return report.Take();
  }

  report.Say("markers:");
  for (std::size_t i = 0; i < kPageMarkers.count; ++i) {
    report.Say(MarkerLine(page.text, page.hits, i));
    // A file page needs these two; the others are absent from most pages.
    if ((i == mark::kNameBlock || i == mark::kStartLink) && !page.hits.Found(i))
      if (std::optional<std::string> nearest = NearestMatch(page.text, kPageMarkers.markers[i]))
        report.Say(std::move(*nearest));
  }

  if (const std::optional<Verdict> verdict = PageVerdict(page.hits)) {
    report.Say("verdict: " + VerdictText(*verdict));
    report.Say("answer: " + Readable(verdict->answer));
    report.Say("file name: not read (the job ends with the verdict)");
    report.Say("start link: not read (the job ends with the verdict)");
    return report.Take();
  }

  const bool captcha = page.hits.Found(mark::kCaptcha);
  const bool password = page.hits.Found(mark::kPassword);
  if (captcha || password) {
    report.Say(std::string("verdict: a challenge: ") + (captcha && password ? "captcha and password"
                                                        : captcha           ? "captcha"
                                                                            : "password"));
    report.Say("answer: none yet: the job posts its answer and goes on with the page that comes back");
    if (password)
      report.Say("  (a link without a password is answered " +
                 Quoted("%Для скачивания файла требуется ввести ссылку содержащую пароль."_ansi) + ")");
    ReportFileName(report, page, false);
    ReportStartLink(report, page, false);
    return report.Take();
  }

  report.Say("verdict: a file page (no marker ends the job, and none asks for a captcha or a password)");
  const bool leadsOn =
      page.hits.Found(mark::kStartLink) && !StartLinkAt(page.text, page.hits.at[mark::kStartLink]).empty();
  report.Say(leadsOn
                 ? "answer: the direct link that the start link redirects to, with the file name after \"#/\""
                 : "answer: none");
  ReportFileName(report, page, true);
  if (!ReportStartLink(report, page, true)) report.End(kNoAnswer);
  return report.Take();
}

std::string RenderReport(const PageReport& report, bool terminal) {
  std::string out;
  for (const ReportLine& line : report.lines) {
    if (!line.standsOut)
      out += line.text;
    else if (terminal)
      out += "\x1b[1;31m" + line.text + "\x1b[0m";
    else
      out += "!! " + line.text;
    out += "\n";
  }
  return out;
}

}  // namespace zelvo::inspect

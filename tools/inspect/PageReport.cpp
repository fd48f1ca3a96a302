#include "PageReport.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "BaseUtils/Cp1251.h"
#include "BaseUtils/PageAccess.h"
#include "BaseUtils/Platform.h"
#include "BaseUtils/ServerError.h"
#include "BaseUtils/Utf8.h"
#include "FileName.h"
#include "MirrorCheck.h"
#include "NearMatch.h"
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

// A part of a marker is worth showing when it is four bytes at least and half the marker (a
// wording shares words with many pages: "Файл " stands on every file page), or a third of a
// marker of markup, whose start is the tag and its attribute.
bool WorthShowing(const PartialMatch& part, std::string_view marker) {
  const std::size_t share = marker.starts_with('<') || marker.starts_with('/') ? 3 : 2;
  return part.length >= 4 && share * part.length >= marker.size();
}

// The page's text around a part found at `at`: from there up to the end of its tag or its line
// (80 bytes at most), or, for a marker's end, back to the start of its tag or its line.
std::string_view PlaceAfter(std::string_view text, const PartialMatch& part) {
  std::string_view rest = text.substr(part.at, 80);
  const std::size_t tagEnd = rest.find('>', part.length);
  return rest.substr(0,
                     std::min(rest.find('\n'), tagEnd == std::string_view::npos ? rest.size() : tagEnd + 1));
}

std::string_view PlaceBefore(std::string_view text, const PartialMatch& part) {
  const std::size_t end = part.at + part.length;
  const std::size_t from = end > 80 ? end - 80 : 0;
  std::string_view before = text.substr(from, end - from);
  const std::size_t inside = part.at - from;  // the part's start within `before`
  const std::size_t tagStart = before.rfind('<', inside);
  const std::size_t lineEnd = before.rfind('\n', inside);
  std::size_t start = 0;
  if (tagStart != std::string_view::npos) start = tagStart;
  if (lineEnd != std::string_view::npos) start = std::max(start, lineEnd + 1);
  return before.substr(start);
}

std::string Place(std::string_view text, std::size_t at, std::string_view shown) {
  return " at byte " + std::to_string(at) + " (line " + std::to_string(LineOf(text, at)) +
         "), where the page reads " + Quoted(shown);
}

// Where the page comes nearest to a marker it lacks: the longest start of the marker that it
// holds, and the longest end where that stands elsewhere, each with the page's text there.
// Nothing when neither is a third of the marker.
std::vector<std::string> NearestMatch(std::string_view text, const Marker& marker) {
  std::vector<std::string> lines;
  const PartialMatch start = LongestStart(text, marker.text, marker.ignoreCase);
  const PartialMatch end = LongestEnd(text, marker.text, marker.ignoreCase);
  std::size_t shownEnd = 0;
  if (WorthShowing(start, marker.text)) {
    const std::string_view place = PlaceAfter(text, start);
    lines.push_back(Quoted(text.substr(start.at, start.length)) + Place(text, start.at, place));
    shownEnd = start.at + place.size();
  }
  // An end within the text already shown tells nothing more.
  if (WorthShowing(end, marker.text) && (lines.empty() || end.at >= shownEnd)) {
    const std::string_view place = PlaceBefore(text, end);
    lines.push_back("end " + Quoted(text.substr(end.at, end.length)) + Place(text, end.at, place));
  }
  return lines;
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

// The first marker of the verdict's order that the page holds: the one that decided it.
std::string DecidingMarker(const MarkerHits& hits) {
  for (std::size_t i = 0; i <= mark::kBlocked; ++i)
    if (hits.Found(i)) return "\"" + std::string(kMarkerNames[i]) + "\"";
  return {};
}

// A page that matched no known verdict, nor a challenge: for a page that should have ended the
// job, the marker whose wording changed is among these.
void ReportNearestVerdicts(Report& report, const ScannedPage& page) {
  report.Say("no known verdict marker matched, nor the captcha or the password marker; the nearest of each:");
  std::string nothingNear;
  for (std::size_t i = 0; i <= mark::kPassword; ++i) {
    const std::vector<std::string> nearest = NearestMatch(page.text, kPageMarkers.markers[i]);
    if (nearest.empty()) nothingNear += (nothingNear.empty() ? "" : ", ") + std::string(kMarkerNames[i]);
    for (const std::string& line : nearest) report.Say("  " + std::string(kMarkerNames[i]) + ": " + line);
  }
  if (!nothingNear.empty()) report.Say("  " + nothingNear + ": nothing near");
}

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
    // A wording changed is found as a markup changed is: by the part of the marker still there.
    if (!page.hits.Found(i))
      for (const std::string& nearest : NearestMatch(page.text, kPageMarkers.markers[i]))
        report.Say("    nearest: " + nearest);
  }

  if (const std::optional<Verdict> verdict = PageVerdict(page.hits)) {
    report.Say("verdict: " + VerdictText(*verdict));
    report.Say("  decided by the marker " + DecidingMarker(page.hits));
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
  ReportNearestVerdicts(report, page);
  const bool leadsOn =
      page.hits.Found(mark::kStartLink) && !StartLinkAt(page.text, page.hits.at[mark::kStartLink]).empty();
  report.Say(leadsOn
                 ? "answer: the direct link that the start link redirects to, with the file name after \"#/\""
                 : "answer: none");
  ReportFileName(report, page, true);
  if (!ReportStartLink(report, page, true)) {
    report.StandOut(
        "no known verdict marker matched either: if the page should have ended the job, or asked for a "
        "captcha or a password, its marker changed; the nearest of each is listed under the verdict");
    report.End(kNoAnswer);
  }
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

// What the plug-in sees on a saved page, in English: its code page, where each marker is, the
// verdict and answer they give, the file name and the start link.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelvo::inspect {

enum ExitCode : int {
  kLeadsOn = 0,   // a verdict, a challenge, or a file page with a start link
  kNoAnswer = 2,  // the job would end on this page without an answer
  kUsage = 64,
  kCannotRead = 66,
  kCannotWrite = 74,  // the report could not be written: standard output is closed or full
};

struct ReportLine {
  std::string text;  // UTF-8, every byte from the page already escaped
  bool standsOut = false;
};

struct PageReport {
  std::vector<ReportLine> lines;
  int exitCode = kLeadsOn;
};

// The report on a page as it was saved (the plug-in's copy, a browser's, an archive's body).
PageReport InspectPage(std::string_view name, std::string_view saved);

// The lines, those that stand out in bold red on a terminal, else behind "!! ".
std::string RenderReport(const PageReport& report, bool terminal);

}  // namespace zelvo::inspect

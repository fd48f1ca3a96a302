// The name a download takes: whatever the page, the address or the plug-in's proposal hold, it is
// a plain name in the download folder, never a path.
#include <gtest/gtest.h>

#include <string>

#include "DownloadNames.h"

namespace zelvo::host {
namespace {

TEST(FinalName, TakesOnlyTheLastNameOfAProposal) {
  const struct {
    std::string proposal, name;
  } cases[] = {
      {"/home/user/downloads/report.zip", "report.zip"},
      {"Z:\\home\\user\\downloads\\report.zip", "report.zip"},
      {"/home/user/.bashrc", "_bashrc"},
      {"..\\..\\.bashrc", "_bashrc"},
      {"report.zip", "report.zip"},
      {"a\x1b]0;title\x07.zip", "a_]0;title_.zip"},
      // Names of no file: the answer's name stays.
      {"/home/user/downloads/", ""},
      {"/home/user/..", ""},
      {".", ""},
      {"Z:\\   ", ""},
      {"", ""},
  };
  for (const auto& [proposal, name] : cases) EXPECT_EQ(FinalName(proposal), name) << proposal;
}

TEST(DownloadName, IsTheAnswersNameElseTheAddresssLastSegment) {
  const struct {
    std::string answerName, address, name;
  } cases[] = {
      {"Отчёт.zip", "http://a-host/f/x/file.bin", "Отчёт.zip"},
      {"", "http://a-host/f/x/file.bin?key=1#top", "file.bin"},
      {"", "http://a-host/", "download"},
      {"", "http://a-host", "download"},
      {"../..", "http://a-host/f", "_._.."},
      {"..", "http://a-host/f", "download"},
      // A hidden file, which in a home folder the shell may run, is not one.
      {".bash_login", "http://a-host/f", "_bash_login"},
      {"", "http://a-host/f/.profile", "_profile"},
  };
  for (const auto& [answerName, address, name] : cases)
    EXPECT_EQ(DownloadName(answerName, address), name) << answerName << " " << address;
}

}  // namespace
}  // namespace zelvo::host

// zelvo-host's file moves: a download takes a free name and never replaces a file, numbered by
// the rule of the plug-in's own free names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "Files.h"
#include "TempFolder.h"

namespace zelvo::host {
namespace {

std::string Content(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(MoveToFreeName, TakesTheFirstFreeNameAsThePlugInNumbersIt) {
  const std::pair<std::string, std::string> cases[] = {
      {"report.zip", "report_1.zip"},
      {".profile", "_1.profile"},
      {"README", "README_1"},
      {"a.tar.gz", "a.tar_1.gz"},
  };
  for (const auto& [name, second] : cases) {
    test::TempFolder folder;
    const std::string mine = folder.Path(name);
    ASSERT_TRUE(WriteWholeFile(mine, "mine"));
    ASSERT_TRUE(WriteWholeFile(folder.Path("download"), "new"));
    const std::optional<std::string> moved = MoveToFreeName(folder.Path("download"), folder.Prefix(), name);
    ASSERT_TRUE(moved) << name;
    EXPECT_EQ(std::filesystem::path(*moved).filename(), second) << name;
    EXPECT_EQ(Content(*moved), "new");
    EXPECT_EQ(Content(mine), "mine");
    EXPECT_FALSE(std::filesystem::exists(folder.Path("download")));
  }
}

}  // namespace
}  // namespace zelvo::host

// zelvo-host's file moves: a download takes a free name and never replaces a file, numbered by
// the rule of the plug-in's own free names.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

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

// A legal Windows name may be longer in UTF-8 than a file name here: the stem is cut, never
// inside a letter, and the extension and the number stay.
TEST(MoveToFreeName, CutsALongNameToFitKeepingItsExtension) {
  std::string cyrillic;
  for (int i = 0; i < 134; ++i) cyrillic += "ж";  // 268 bytes
  const std::string name = "x" + cyrillic + ".zip";
  test::TempFolder folder;
  std::vector<std::string> taken;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(WriteWholeFile(folder.Path("download"), "new"));
    const std::optional<std::string> moved = MoveToFreeName(folder.Path("download"), folder.Prefix(), name);
    ASSERT_TRUE(moved) << std::strerror(errno);
    taken.push_back(std::filesystem::path(*moved).filename().string());
  }
  EXPECT_EQ(taken[0], "x" + cyrillic.substr(0, 250) + ".zip");  // 251 bytes: a 252nd would split a letter
  EXPECT_EQ(taken[1], "x" + cyrillic.substr(0, 248) + "_1.zip");
  EXPECT_EQ(FitName(folder.Prefix(), name), taken[0]);
}

// A link planted where a file is written is replaced, and what it points at stays as it was.
TEST(WriteWholeFile, ReplacesALinkInsteadOfWritingThroughIt) {
  test::TempFolder folder;
  const std::string victim = folder.MakeFile("victim", "the user's");
  std::filesystem::create_symlink(victim, folder.Path("ZelvoDisk.bmp"));
  ASSERT_TRUE(WriteWholeFile(folder.Path("ZelvoDisk.bmp"), "picture"));
  EXPECT_EQ(Content(victim), "the user's");
  EXPECT_FALSE(std::filesystem::is_symlink(folder.Path("ZelvoDisk.bmp")));
  EXPECT_EQ(Content(folder.Path("ZelvoDisk.bmp")), "picture");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Prefix()), {}), 2);  // no temporary left
}

}  // namespace
}  // namespace zelvo::host

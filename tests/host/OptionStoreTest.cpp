// zelvo-host's option store: every byte the plug-in stores comes back, whatever else is in the
// file, and saves that run at the same time lose nothing of each other.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "OptionStore.h"
#include "TempFolder.h"

namespace zelvo::host {
namespace {

using test::TempFolder;

class OptionStore : public testing::Test {
 protected:
  void SetUp() override { UseOptionFile(folder.Path("options.ini")); }
  std::string FileText() const {
    std::ifstream in(OptionFile(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  TempFolder folder;
};

TEST_F(OptionStore, EveryByteComesBack) {
  struct Row {
    const char* label;
    std::string name, value;
  };
  const Row rows[] = {
      {"line feeds and bars", "NoDiscard_a", "1\n[Injected]\nx=|y|"},
      {"carriage returns and tabs", "NoDiscard_b", "a\r\nb\tc\r"},
      {"blanks at either end", "  padded name ", "  padded value  "},
      {"Cyrillic, and the byte without a Unicode form", "\xCF\xF0\xE8\xEC\xE5\xF0", "\x98\xFF\x80"},
      {"an empty name", "", "empty"},
      {"an empty value", "NoDiscard_c", ""},
      {"signs that mean something in the file", "=[;#]=", "=;#[x]\\n\\x41"},
      {"every control byte", "controls", std::string("\x01\x02\x1F\x7F", 4)},
  };
  for (const Row& row : rows) {
    ASSERT_EQ(WriteOption("ZelvoDiskTrumo", row.name, row.value), std::nullopt) << row.label;
    EXPECT_EQ(ReadOption("ZelvoDiskTrumo", row.name), row.value) << row.label;
  }
  // Written once more, each is still one key: nothing leaked into a line or section of its own.
  for (const Row& row : rows) EXPECT_EQ(ReadOption("ZelvoDiskTrumo", row.name), row.value) << row.label;
  EXPECT_EQ(ReadOption("Injected", "x"), std::nullopt);
  EXPECT_EQ(FileText().find("\n[Injected]"), std::string::npos);
}

TEST_F(OptionStore, WhatOthersWroteStays) {
  std::ofstream(OptionFile()) << "; notes by hand\n[Other]\nkey = kept value\n\n[ZelvoDiskTrumo]\nMine = 1\n"
                                 "NoDiscard_a=1\n[Last]\nz=9\n";
  ASSERT_EQ(WriteOption("ZelvoDiskTrumo", "NoDiscard_a", "0"), std::nullopt);
  ASSERT_EQ(WriteOption("ZelvoDiskTrumo", "NoDiscard_b", "1"), std::nullopt);
  ASSERT_EQ(WriteOption("New", "k", "v"), std::nullopt);
  EXPECT_EQ(FileText(),
            "; notes by hand\n[Other]\nkey = kept value\n\n[ZelvoDiskTrumo]\nMine = 1\nNoDiscard_a=0\n"
            "NoDiscard_b=1\n[Last]\nz=9\n[New]\nk=v\n");
  EXPECT_EQ(ReadOption("Other", "key"), "kept value");
}

TEST_F(OptionStore, SavesAtTheSameTimeKeepEachOthersKeys) {
  constexpr int kKeys = 150;
  const auto writer = [](char who) {
    for (int i = 0; i < kKeys; ++i)
      if (WriteOption("ZelvoDiskTrumo", who + std::to_string(i), "v")) return 1;
    return 0;
  };
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(writer('b'));
  const int mine = writer('a');
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(mine, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int i = 0; i < kKeys; ++i)
    for (const char who : {'a', 'b'})
      ASSERT_EQ(ReadOption("ZelvoDiskTrumo", who + std::to_string(i)), "v") << who << i;
  // Nothing is left behind but the store and its lock.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path("")), {}), 2);
}

TEST_F(OptionStore, AFailedSaveSaysWhyAndWhere) {
  std::ofstream(folder.Path("a-file")) << "in the way";
  UseOptionFile(folder.Path("a-file/options.ini"));
  const std::optional<std::string> failure = WriteOption("ZelvoDiskTrumo", "NoDiscard_a", "0");
  ASSERT_NE(failure, std::nullopt);
  EXPECT_NE(failure->find(folder.Path("a-file/options.ini")), std::string::npos) << *failure;
}

}  // namespace
}  // namespace zelvo::host

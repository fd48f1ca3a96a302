// zelvo-host's option store: every byte the plug-in stores comes back, whatever else is in the
// file, and saves that run at the same time lose nothing of each other.
#include <gtest/gtest.h>
#include <sys/stat.h>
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
      // At a line's start they would make it a comment, or a section.
      {"a name that starts with #", "#name", "v"},
      {"a name that starts with ;", ";name", "v"},
      {"a name that starts with [", "[name", "v"},
      {"every control byte", "controls", std::string("\x01\x02\x1F\x7F", 4)},
  };
  for (const Row& row : rows) {
    ASSERT_EQ(SaveOptions({{"ZelvoDiskTrumo", row.name, row.value}}), std::nullopt) << row.label;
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
  ASSERT_EQ(SaveOptions({{"ZelvoDiskTrumo", "NoDiscard_a", "0"}}), std::nullopt);
  ASSERT_EQ(SaveOptions({{"ZelvoDiskTrumo", "NoDiscard_b", "1"}}), std::nullopt);
  ASSERT_EQ(SaveOptions({{"New", "k", "v"}}), std::nullopt);
  EXPECT_EQ(FileText(),
            "; notes by hand\n[Other]\nkey = kept value\n\n[ZelvoDiskTrumo]\nMine = 1\nNoDiscard_a=0\n"
            "NoDiscard_b=1\n[Last]\nz=9\n[New]\nk=v\n");
  EXPECT_EQ(ReadOption("Other", "key"), "kept value");
}

TEST_F(OptionStore, SavesAtTheSameTimeKeepEachOthersKeys) {
  constexpr int kKeys = 150;
  const auto writer = [](char who) {
    for (int i = 0; i < kKeys; ++i)
      if (SaveOptions({{"ZelvoDiskTrumo", who + std::to_string(i), "v"}})) return 1;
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
  UseOptionFile(OptionFile());  // a run reads the file once: read it afresh
  for (int i = 0; i < kKeys; ++i)
    for (const char who : {'a', 'b'})
      ASSERT_EQ(ReadOption("ZelvoDiskTrumo", who + std::to_string(i)), "v") << who << i;
  // Nothing is left behind but the store and its lock.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path("")), {}), 2);
}

TEST_F(OptionStore, AFailedSaveSaysWhyAndWhere) {
  std::ofstream(folder.Path("a-file")) << "in the way";
  UseOptionFile(folder.Path("a-file/options.ini"));
  const std::optional<std::string> failure = SaveOptions({{"ZelvoDiskTrumo", "NoDiscard_a", "0"}});
  ASSERT_NE(failure, std::nullopt);
  EXPECT_NE(failure->find(folder.Path("a-file/options.ini")), std::string::npos) << *failure;
}

// As Windows reads an INI file, and written back in the file's own form: one section, its line
// ends, its byte-order mark, its comment and its names' spelling stay.
TEST_F(OptionStore, ReadsAsWindowsDoesAndKeepsTheFilesForm) {
  struct Row {
    const char* label;
    std::string before, after;
  };
  const Row rows[] = {
      {"a byte-order mark", "\xEF\xBB\xBF[ZelvoDiskTrumo]\nNoDiscard_a=0\n",
       "\xEF\xBB\xBF[ZelvoDiskTrumo]\nNoDiscard_a=1\nNoDiscard_b=1\n"},
      {"a comment after the section", "[ZelvoDiskTrumo] ; mine\nNoDiscard_a=0\n",
       "[ZelvoDiskTrumo] ; mine\nNoDiscard_a=1\nNoDiscard_b=1\n"},
      {"other letter case", "[zelvodisktrumo]\nnodiscard_A = 0\n",
       "[zelvodisktrumo]\nnodiscard_A=1\nNoDiscard_b=1\n"},
      {"CRLF", "[ZelvoDiskTrumo]\r\nNoDiscard_a=0\r\n",
       "[ZelvoDiskTrumo]\r\nNoDiscard_a=1\r\nNoDiscard_b=1\r\n"},
      {"CRLF, no line end at the end", "; x\r\n[ZelvoDiskTrumo]\r\nNoDiscard_a=0",
       "; x\r\n[ZelvoDiskTrumo]\r\nNoDiscard_a=1\r\nNoDiscard_b=1\r\n"},
      {"all of them", "\xEF\xBB\xBF; x\r\n[ZELVODISKTRUMO]\t;c\r\nNODISCARD_A=0\r\n",
       "\xEF\xBB\xBF; x\r\n[ZELVODISKTRUMO]\t;c\r\nNODISCARD_A=1\r\nNoDiscard_b=1\r\n"},
  };
  for (const Row& row : rows) {
    std::ofstream(OptionFile(), std::ios::binary | std::ios::trunc) << row.before;
    UseOptionFile(OptionFile());
    EXPECT_EQ(ReadOption("ZelvoDiskTrumo", "NoDiscard_a"), "0") << row.label;
    ASSERT_EQ(SaveOptions({{"ZelvoDiskTrumo", "NoDiscard_a", "1"}, {"ZelvoDiskTrumo", "NoDiscard_b", "1"}}),
              std::nullopt)
        << row.label;
    EXPECT_EQ(FileText(), row.after) << row.label;
  }
  // Russian names, in Windows-1251, without letter case too.
  std::ofstream(OptionFile(), std::ios::trunc) << "[\xD0\x9E\xD0\xBF\xD1\x86\xD0\xB8\xD0\xB8]\n"  // Опции
                                                  "\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87=1\n";         // ключ
  UseOptionFile(OptionFile());
  EXPECT_EQ(ReadOption("\xEE\xCF\xD6\xC8\xC8", "\xCA\xCB\xDE\xD7"), "1");  // оПЦИИ, КЛЮЧ
}

TEST_F(OptionStore, ASymbolicLinkIsWrittenThrough) {
  std::filesystem::create_directory(folder.Path("kept"));
  std::ofstream(folder.Path("kept/mine.ini")) << "[Other]\nk=v\n";
  std::filesystem::create_symlink("kept/mine.ini", OptionFile());
  ASSERT_EQ(SaveOptions({{"ZelvoDiskTrumo", "NoDiscard_a", "0"}}), std::nullopt);
  EXPECT_TRUE(std::filesystem::is_symlink(OptionFile()));
  EXPECT_EQ(FileText(), "[Other]\nk=v\n[ZelvoDiskTrumo]\nNoDiscard_a=0\n");
  // The temporary file was made beside the target, and went.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path("kept")), {}), 2);  // and the lock
}

// What cannot be read as a small file is refused, not read (a FIFO would block, /dev/zero never
// ends), and never replaced: the choices are not worth a file the user made.
TEST_F(OptionStore, WhatIsNotASmallFileIsRefusedAndLeftAlone) {
  struct Row {
    const char* label;
    std::string path;
    std::string words;
  };
  ASSERT_EQ(::mkfifo(folder.Path("fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(folder.Path("folder"));
  std::ofstream(folder.Path("large")) << std::string(kMaxOptionFile + 1, ';');
  const Row rows[] = {
      {"a FIFO", folder.Path("fifo"), "a FIFO, not a regular file"},
      {"a device", "/dev/zero", "a device, not a regular file"},
      {"a folder", folder.Path("folder"), "a folder, not a regular file"},
      {"a file over the limit", folder.Path("large"), "larger than 1 MiB"},
  };
  for (const Row& row : rows) {
    UseOptionFile(row.path);
    const std::optional<std::string> problem = OptionFileProblem();
    ASSERT_NE(problem, std::nullopt) << row.label;
    EXPECT_NE(problem->find("cannot read " + row.path + ": " + row.words), std::string::npos) << *problem;
    EXPECT_EQ(ReadOption("ZelvoDiskTrumo", "NoDiscard_a"), std::nullopt) << row.label;
    if (row.path.starts_with("/dev/")) continue;  // not ours to try to replace
    const std::optional<std::string> failure = SaveOptions({{"ZelvoDiskTrumo", "NoDiscard_a", "0"}});
    ASSERT_NE(failure, std::nullopt) << row.label;
    EXPECT_NE(failure->find(row.words), std::string::npos) << *failure;
  }
  EXPECT_TRUE(std::filesystem::is_fifo(folder.Path("fifo")));
  EXPECT_TRUE(std::filesystem::is_empty(folder.Path("folder")));
  EXPECT_EQ(std::filesystem::file_size(folder.Path("large")), kMaxOptionFile + 1);
}

}  // namespace
}  // namespace zelvo::host

// What reaches a terminal of the texts that come from the network, the plug-in or the command
// line: letters as they are, and every byte that could act on the terminal as an escape.
#include <gtest/gtest.h>

#include <string>

#include "Messages.h"
#include "Text.h"

namespace zelvo::host {
namespace {

TEST(Shown, EscapesWhatATerminalCouldActOnAndKeepsLetters) {
  const struct {
    std::string text, shown;
  } cases[] = {
      {"Отчёт за 2026 год.zip", "Отчёт за 2026 год.zip"},
      {"日本 😀", "日本 😀"},
      {"\x1b]0;title\x07\x1b[2J", "\\x1b]0;title\\x07\\x1b[2J"},
      {"a\x7f"
       "b",
       "a\\x7fb"},
      // C1 controls, as UTF-8 and as the bare bytes an 8-bit terminal reads as CSI.
      {"\xc2\x9b"
       "2J",
       "\\xc2\\x9b2J"},
      {"\x9b"
       "2J",
       "\\x9b2J"},
      {"\xff\xfe", "\\xff\\xfe"},
      // Bytes of no letter: cut short, overlong, a surrogate, past U+10FFFF.
      {"\xd0", "\\xd0"},
      {"\xe2\x82", "\\xe2\\x82"},
      {"\xc0\xaf", "\\xc0\\xaf"},
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      // A backslash is doubled only where it would read as an escape.
      {"C:\\dir\\x1b", "C:\\dir\\\\x1b"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(Shown(text), shown) << shown;
}

// A long text that a line quotes (a recorded captcha answer, an archive's address) is cut, never
// inside a letter, and says how long it was.
TEST(Cut, CutsALongTextBetweenLettersAndSaysItsSize) {
  const struct {
    std::string text;
    std::size_t limit;
    std::string cut;
  } cases[] = {
      {"3816", 100, "3816"},
      {std::string(100, 'x'), 100, std::string(100, 'x')},
      {std::string(10 << 20, 'x'), 4, "xxxx... (10485760 bytes)"},
      {"ab\xd0\x96\xd0\x96", 3, "ab... (6 bytes)"},
      {"ab\xd0\x96\xd0\x96", 4, "ab\xd0\x96... (6 bytes)"},
      {"\xf0\x9f\x98\x80!", 2, "... (5 bytes)"},
  };
  for (const auto& [text, limit, cut] : cases) EXPECT_EQ(Cut(text, limit), cut) << cut;
}

}  // namespace
}  // namespace zelvo::host

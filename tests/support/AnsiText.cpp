/*
 * Converts test texts between UTF-8 and Windows-1251: W looks up each decoded code point's byte
 * and throws when there is none, Readable maps each byte back to UTF-8, and LowerAscii folds case
 * byte by byte.
 */
#include "AnsiText.h"

#include <stdexcept>

#include "BaseUtils/Cp1251.h"
#include "BaseUtils/Text.h"
#include "BaseUtils/Utf8.h"

namespace zelvo::test {

std::string W(std::string_view utf8) {
  std::string out;
  DecodeUtf8(utf8, [&out](char32_t cp) {
    const int b = cp1251::kReverse.Lookup(cp);
    if (b < 0) throw std::invalid_argument("no Windows-1251 form in a test text");
    out += static_cast<char>(b);
  });
  return out;
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(FoldAscii(static_cast<unsigned char>(c)));
  return out;
}

std::string Readable(std::string_view cp1251) {
  std::string out;
  for (const char c : cp1251) AppendUtf8(out, cp1251::ToUnicode(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace zelvo::test

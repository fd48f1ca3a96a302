// Small text helpers that several of the host's parts share.
#pragma once

#include <cctype>
#include <string>

namespace zelvo::host {

// Host names, schemes and header names compare in lower case (ASCII's).
inline std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Without the blanks, tabs and carriage returns at either end: an options line's layout, or what
// was typed around an answer.
inline std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") + 1 - first);
}

// The UTF-8 text cut after at most `limit` bytes, never inside a letter, with its whole size after
// it; a shorter text as it is. For a line that quotes what came from outside.
inline std::string Cut(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end) + "... (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace zelvo::host

#include "Text.h"

#include <cstring>

namespace zelvo {

bool MatchesAt(const char* at, std::string_view pattern, bool ignoreCase) {
  if (!ignoreCase) return std::memcmp(at, pattern.data(), pattern.size()) == 0;
  for (std::size_t i = 0; i < pattern.size(); ++i)
    if (FoldAscii(static_cast<unsigned char>(at[i])) != FoldAscii(static_cast<unsigned char>(pattern[i])))
      return false;
  return true;
}

// Patterns are a few dozen bytes at most, so trying each place in turn stays linear in the text.
std::size_t FindCased(std::string_view text, std::string_view pattern, std::size_t from, bool ignoreCase) {
  if (pattern.empty() || from > text.size()) return std::string_view::npos;
  if (!ignoreCase) return text.find(pattern, from);
  const unsigned char first = FoldAscii(static_cast<unsigned char>(pattern[0]));
  for (std::size_t at = from; at + pattern.size() <= text.size(); ++at)
    if (FoldAscii(static_cast<unsigned char>(text[at])) == first &&
        MatchesAt(text.data() + at, pattern, true))
      return at;
  return std::string_view::npos;
}

std::size_t Find(std::string_view text, std::string_view pattern, std::size_t from) {
  return FindCased(text, pattern, from, false);
}

std::size_t FindIgnoringCase(std::string_view text, std::string_view pattern, std::size_t from) {
  return FindCased(text, pattern, from, true);
}

std::string_view After(std::string_view text, std::string_view marker) {
  const std::size_t at = Find(text, marker);
  return at == std::string_view::npos ? std::string_view() : text.substr(at + marker.size());
}

std::string_view Before(std::string_view text, std::string_view marker) {
  const std::size_t at = Find(text, marker);
  return at == std::string_view::npos ? std::string_view() : text.substr(0, at);
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(FoldAscii(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace zelvo

#include "Text.h"

namespace zelvo {

// Patterns are a few dozen bytes at most, so trying each place in turn stays linear in the text.
// With case ignored, memchr looks for the pattern's first byte that has no letter case (the "=" of
// "charset=utf-8"), so that a page is not walked byte by byte where it need not be.
std::size_t FindCased(std::string_view text, std::string_view pattern, std::size_t from, bool ignoreCase) {
  if (pattern.empty() || from > text.size() || pattern.size() > text.size() - from)
    return std::string_view::npos;
  if (!ignoreCase) return text.find(pattern, from);
  const auto hasCase = [](char c) {
    const unsigned char lower = FoldAscii(static_cast<unsigned char>(c));
    return lower >= 'a' && lower <= 'z';
  };
  std::size_t key = 0;
  while (key < pattern.size() && hasCase(pattern[key])) ++key;
  const std::size_t last = text.size() - pattern.size();
  if (key == pattern.size()) {
    for (std::size_t at = from; at <= last; ++at)
      if (MatchesAt(text.data() + at, pattern, true)) return at;
    return std::string_view::npos;
  }
  for (std::size_t hit = text.find(pattern[key], from + key);
       hit != std::string_view::npos && hit - key <= last; hit = text.find(pattern[key], hit + 1))
    if (MatchesAt(text.data() + hit - key, pattern, true)) return hit - key;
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

}  // namespace zelvo

#include "NearMatch.h"

#include <vector>

namespace zelvo::inspect {
namespace {

char Folded(char c, bool ignoreCase) {
  return ignoreCase && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The longest start of the pattern that ends at some place of the text, with the place where it
// ends first; the pattern's and the text's bytes come through `patternAt` and `textAt`, so that
// one pass serves both directions.
template <class PatternAt, class TextAt>
PartialMatch Longest(std::size_t patternSize, PatternAt patternAt, std::size_t textSize, TextAt textAt) {
  PartialMatch best;
  if (patternSize == 0) return best;
  // For each start of the pattern, the length of its longest proper start that is also its end.
  std::vector<std::size_t> fallback(patternSize, 0);
  for (std::size_t i = 1, k = 0; i < patternSize; ++i) {
    while (k > 0 && patternAt(i) != patternAt(k)) k = fallback[k - 1];
    if (patternAt(i) == patternAt(k)) ++k;
    fallback[i] = k;
  }
  for (std::size_t j = 0, k = 0; j < textSize; ++j) {
    while (k > 0 && textAt(j) != patternAt(k)) k = fallback[k - 1];
    if (textAt(j) == patternAt(k)) ++k;
    if (k > best.length) best = {j + 1 - k, k};  // here `at` is where it starts in the pass's order
    if (k == patternSize) k = fallback[k - 1];
  }
  return best;
}

}  // namespace

PartialMatch LongestStart(std::string_view text, std::string_view marker, bool ignoreCase) {
  return Longest(
      marker.size(), [&](std::size_t i) { return Folded(marker[i], ignoreCase); }, text.size(),
      [&](std::size_t j) { return Folded(text[j], ignoreCase); });
}

PartialMatch LongestEnd(std::string_view text, std::string_view marker, bool ignoreCase) {
  // The same pass from the right: both read backwards.
  const std::size_t m = marker.size(), n = text.size();
  PartialMatch found = Longest(
      m, [&](std::size_t i) { return Folded(marker[m - 1 - i], ignoreCase); }, n,
      [&](std::size_t j) { return Folded(text[n - 1 - j], ignoreCase); });
  if (found.length > 0) found.at = n - found.at - found.length;
  return found;
}

}  // namespace zelvo::inspect

// Where a page comes nearest to a marker it lacks: the longest start and the longest end of the
// marker that the page holds, each found in one pass over the page (Knuth-Morris-Pratt), so that
// the time stays linear in the page's size whatever it holds.
#pragma once

#include <cstddef>
#include <string_view>

namespace zelvo::inspect {

// A part of the marker found in the page: where it starts in the page, and its length (0 when
// not even the marker's first, or last, byte occurs).
struct PartialMatch {
  std::size_t at = 0;
  std::size_t length = 0;
};

// The longest start of `marker` that occurs in `text`, at its first place; `ignoreCase` compares
// the 26 ASCII letters in either case, as the marker scan does.
PartialMatch LongestStart(std::string_view text, std::string_view marker, bool ignoreCase);

// The longest end of `marker` that occurs in `text`, at its last place.
PartialMatch LongestEnd(std::string_view text, std::string_view marker, bool ignoreCase);

}  // namespace zelvo::inspect

#include "MarkerScan.h"

#include <bit>

namespace zelvo {
namespace {

// The markers among the candidates that stand at `at`, one bit each. Kept out of the scan's
// loop, which then holds its few values in registers on a 32-bit processor too.
[[gnu::noinline]] unsigned MarkersAt(std::string_view text, std::size_t at, const MarkerSet& set,
                                     unsigned candidates) {
  unsigned found = 0;
  while (candidates != 0) {
    const auto i = static_cast<unsigned>(std::countr_zero(candidates));
    candidates &= candidates - 1;
    const Marker& marker = set.markers[i];
    if (marker.text.size() <= text.size() - at && MatchesAt(text.data() + at, marker.text, marker.ignoreCase))
      found |= 1u << i;
  }
  return found;
}

}  // namespace

// Each place of the text costs two table lookups; only the markers still missing whose first two
// bytes stand there are compared. A marker is a few dozen bytes, so the cost stays linear.
MarkerHits FindMarkers(std::string_view text, const MarkerSet& set) {
  MarkerHits hits;
  hits.at.fill(std::string_view::npos);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::uint16_t* first = set.byteAt[0].data();
  const std::uint16_t* second = set.byteAt[1].data();
  unsigned missing = (1u << set.count) - 1u;
  // Every marker has two bytes at least: none begins at the last byte.
  for (std::size_t at = 0; missing != 0 && at + 1 < text.size(); ++at) {
    const unsigned candidates = first[bytes[at]] & second[bytes[at + 1]] & missing;
    if (candidates == 0) continue;
    const unsigned found = MarkersAt(text, at, set, candidates);
    missing &= ~found;
    for (unsigned rest = found; rest != 0; rest &= rest - 1)
      hits.at[static_cast<std::size_t>(std::countr_zero(rest))] = at;
  }
  return hits;
}

}  // namespace zelvo

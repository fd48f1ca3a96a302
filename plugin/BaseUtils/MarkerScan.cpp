#include "MarkerScan.h"

#include <bit>

namespace zelvo {

// Each byte of the text is looked up once; only the markers still missing that can begin with it
// are compared there. A marker is a few dozen bytes, so the cost stays linear in the text.
MarkerHits FindMarkers(std::string_view text, const MarkerSet& set) {
  MarkerHits hits;
  hits.at.fill(std::string_view::npos);
  unsigned missing = (1u << set.count) - 1u;
  for (std::size_t at = 0; missing != 0 && at < text.size(); ++at) {
    unsigned candidates = set.beginningWith[static_cast<unsigned char>(text[at])] & missing;
    while (candidates != 0) {
      const auto i = static_cast<std::size_t>(std::countr_zero(candidates));
      candidates &= candidates - 1;
      const Marker& marker = set.markers[i];
      if (marker.text.size() <= text.size() - at &&
          MatchesAt(text.data() + at, marker.text, marker.ignoreCase)) {
        hits.at[i] = at;
        missing &= ~(1u << i);
      }
    }
  }
  return hits;
}

}  // namespace zelvo

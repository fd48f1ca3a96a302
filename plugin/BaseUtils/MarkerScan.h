// Finds where each of a fixed set of markers first occurs in a text, in one pass for the whole
// set: the page is read once for all the markers a step needs, not once per marker. The results
// are exactly those of Find, or FindIgnoringCase for a marker that ignores case, per marker.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "Text.h"

namespace zelvo {

struct Marker {
  std::string_view text;
  bool ignoreCase = false;  // the 26 ASCII letters match in either case
};

inline constexpr std::size_t kMaxMarkers = 16;

// A set of markers, and for each byte value the markers whose first byte, and whose second byte,
// it can be (one bit per marker index). A place in a text is compared with a marker only when
// both its bytes fit, which HTML and Russian text rarely offer by chance.
struct MarkerSet {
  std::array<Marker, kMaxMarkers> markers{};
  std::size_t count = 0;
  std::array<std::array<std::uint16_t, 256>, 2> byteAt{};
};

// Where each marker of the set first occurs, by its index in the set; npos when it is absent.
struct MarkerHits {
  std::array<std::size_t, kMaxMarkers> at{};
  bool Found(std::size_t marker) const { return at[marker] != std::string_view::npos; }
};

MarkerHits FindMarkers(std::string_view text, const MarkerSet& set);

// The parts are joined in order: a marker's index in the set counts across them.
consteval MarkerSet MakeMarkerSet(std::initializer_list<std::span<const Marker>> parts) {
  MarkerSet set;
  for (const std::span<const Marker> part : parts) {
    for (const Marker& marker : part) {
      if (set.count == kMaxMarkers) throw "too many markers for one set";
      if (marker.text.size() < 2) throw "a marker needs at least two bytes";
      const auto bit = static_cast<std::uint16_t>(1u << set.count);
      for (std::size_t k = 0; k < 2; ++k) {
        const auto byte = static_cast<unsigned char>(marker.text[k]);
        const unsigned char lower = marker.ignoreCase ? FoldAscii(byte) : byte;
        set.byteAt[k][byte] |= bit;
        set.byteAt[k][lower] |= bit;
        if (marker.ignoreCase && lower >= 'a' && lower <= 'z') set.byteAt[k][lower - ('a' - 'A')] |= bit;
      }
      set.markers[set.count++] = marker;
    }
  }
  return set;
}

consteval MarkerSet MakeMarkerSet(std::span<const Marker> markers) { return MakeMarkerSet({markers}); }

}  // namespace zelvo

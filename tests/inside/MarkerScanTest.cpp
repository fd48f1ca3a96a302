// The page scan against its definition: each marker found where the search for it alone finds it
// first (letter case ignored where the marker says so), whatever the markers share and however
// they overlap.
#include <gtest/gtest.h>

#include <string>

#include "AnsiText.h"
#include "BaseUtils/MarkerScan.h"
#include "BaseUtils/Text.h"
#include "PageMarkers.h"

namespace zelvo::test {
namespace {

// Markers that share first bytes and overlap one another, in both kinds of letter case.
constexpr std::array<Marker, 16> kCrowdedMarkers = {{
    {"abcd"},
    {"abce"},
    {"ABCD", true},
    {"xbcd", true},
    {"a-b-c-d"},
    {"dcba", true},
    {"aaaa"},
    {"aaab", true},
    {"bcd!"},
    {"zzzz"},
    {"0123456789"},
    {"=\"a\"="},
    {"abcdabcd"},
    {"q q q", true},
    {"cdab"},
    {"ab ab ab ab ab ab ab ab ab ab"},
}};
constexpr MarkerSet kCrowded = MakeMarkerSet(kCrowdedMarkers);

// Compares the scan of the text with the definition, marker by marker.
void ExpectDefinition(const std::string& text, const MarkerSet& set, const std::string& label) {
  const MarkerHits hits = FindMarkers(text, set);
  for (std::size_t i = 0; i < set.count; ++i) {
    const Marker& m = set.markers[i];
    const std::size_t expected =
        m.ignoreCase ? LowerAscii(text).find(LowerAscii(m.text)) : text.find(std::string(m.text));
    ASSERT_EQ(hits.at[i], expected) << label << ", marker " << i << " (" << Readable(std::string(m.text))
                                    << ")";
  }
}

TEST(MarkerScan, FindsEachPageMarkerAtTheStartTheEndAndBetween) {
  for (std::size_t i = 0; i < kPageMarkers.count; ++i) {
    const std::string marker(kPageMarkers.markers[i].text);
    for (const std::size_t before : {0u, 1u, 2u, 9u})
      for (const std::size_t after : {0u, 1u, 2u}) {
        const std::string text = std::string(before, 'x') + marker + std::string(after, 'y');
        ExpectDefinition(text, kPageMarkers,
                         "before " + std::to_string(before) + " after " + std::to_string(after));
      }
  }
}

TEST(MarkerScan, ShortTextsHoldNothingOrOnlyTheirOwnMarker) {
  for (const std::string text : {"", "a", "ab", "abc", "abcd", "ABCD", "abc\xFF"})
    ExpectDefinition(text, kCrowded, "text \"" + text + "\"");
}

// Texts pieced together from the markers' fragments, their case flipped and their bytes bent, so
// that near matches abound and markers overlap.
TEST(MarkerScan, AgreesWithItsDefinitionOnTextsMadeOfMarkerFragments) {
  unsigned seed = 4711;
  const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  for (const MarkerSet* set : {&kCrowded, &kPageMarkers}) {
    for (int round = 0; round < 300; ++round) {
      std::string text;
      const std::size_t length = round % 10 == 0 ? 20000 : next() % 400;
      while (text.size() < length) {
        const std::string_view marker = set->markers[next() % set->count].text;
        std::string piece(marker.substr(next() % marker.size()).substr(0, 1 + next() % marker.size()));
        if (next() % 4 == 0)
          for (char& c : piece) c = static_cast<char>(c ^ 0x20);
        if (next() % 4 == 0) piece[next() % piece.size()] = static_cast<char>(next());
        text += next() % 8 == 0 ? std::string(marker) : piece;
        if (next() % 3 == 0) text += static_cast<char>(next());
      }
      ExpectDefinition(text, *set, "round " + std::to_string(round));
    }
  }
}

TEST(MarkerScan, ManyNearMatchesBeforeTheMarkerStillFindIt) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += W("Файл удале");
  text += W("Файл удален") + W("Файл заблокирован");
  ExpectDefinition(text, kPageMarkers, "near matches");
}

}  // namespace
}  // namespace zelvo::test

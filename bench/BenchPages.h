// The pages of the benchmark: one per case and size, in the case's code page, built once.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "ScriptedHost.h"

namespace zelvo::bench {

enum class Charset { Cp1251, Utf8 };

enum class Kind {
  Public,         // markers at the very end
  Captcha,        // a captcha page, then the public page as the post's reply
  Prefixes,       // every marker but its last byte, over and over
  ManyMatches,    // thousands of start paths and name tags before the real ones
  EncodedBlanks,  // a file name that is a long run of "%20"
  InvalidUtf8,    // malformed sequences throughout a page that declares UTF-8
};

struct Case {
  std::string_view name;
  Kind kind;
  Charset charset;
  // The plain case of the same charset that an adversarial case is held against, or empty.
  std::string_view plain;
};

inline constexpr std::array<Case, 9> kCases = {{
    {"public-1251", Kind::Public, Charset::Cp1251, ""},
    {"captcha-1251", Kind::Captcha, Charset::Cp1251, ""},
    {"prefixes-1251", Kind::Prefixes, Charset::Cp1251, "public-1251"},
    {"many-matches-1251", Kind::ManyMatches, Charset::Cp1251, "public-1251"},
    {"encoded-blanks-1251", Kind::EncodedBlanks, Charset::Cp1251, "public-1251"},
    {"public-utf8", Kind::Public, Charset::Utf8, ""},
    {"captcha-utf8", Kind::Captcha, Charset::Utf8, ""},
    {"prefixes-utf8", Kind::Prefixes, Charset::Utf8, "public-utf8"},
    {"invalid-utf8", Kind::InvalidUtf8, Charset::Utf8, "public-utf8"},
}};
inline constexpr std::array<std::size_t, 3> kSizes = {64u << 10, 1u << 20, 16u << 20};

// The bounds that the plug-in's jobs are held to (printed, not enforced: timings are the
// machine's). No page may make the cost grow faster than the page: an adversarial page of 16 MiB
// costs at most this many times its 1 MiB version.
inline constexpr double kMaxGrowth16To1 = 20.0;
// The shipped DLL under 32-bit Wine, in milliseconds per job: a plain page, and an adversarial
// one (0: no bound at that size).
constexpr double TypicalBoundMs(std::size_t size) {
  return size == kSizes[0] ? 1.0 : size == kSizes[1] ? 5.0 : 0;
}
constexpr double AdversarialBoundMs(std::size_t size) {
  return size == kSizes[0] ? 2.0 : size == kSizes[1] ? 10.0 : 0;
}
// A public Windows-1251 page of 400 MB completes within this many seconds.
inline constexpr std::size_t kLargePageSize = 400'000'000;
inline constexpr double kLargePageBoundSeconds = 4.0;

// The script of a whole job on a page of about the given size.
Script MakeScript(const Case& c, std::size_t size);

}  // namespace zelvo::bench

// The frames of the pipe to the DLL's helper, read from bytes that may come from a broken or
// hostile peer: each limit refuses before the bytes it bounds are taken in.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "PipeFrames.h"

namespace zelvo::hostkit {
namespace {

std::string Word(std::uint32_t value) {
  std::string out;
  PutWord(out, value);
  return out;
}

// Reads a frame from the bytes; what Decode said of it.
std::string Problem(const std::string& bytes, bool* ended = nullptr) {
  std::size_t at = 0;
  const auto read = [&](void* buffer, std::size_t size) {
    if (bytes.size() - at < size) return false;
    std::memcpy(buffer, bytes.data() + at, size);
    at += size;
    return true;
  };
  std::string problem;
  const auto frame = Decode(read, &problem);
  if (ended) *ended = !frame && problem.empty();
  return problem;
}

TEST(PipeFrames, RefusesWhatBreaksALimitBeforeItsBytes) {
  constexpr std::uint32_t kSmall = (1u << 20) + 1;
  const std::string smallField(kSmall, 'x');
  const struct {
    const char* label;
    std::string bytes, problem;
  } cases[] = {
      {"too many fields", Word(kMostFields + 1), "a frame of 65 fields"},
      {"one field over its limit", Word(1) + Word(kLargestField + 1),
       "a field of " + std::to_string(kLargestField + 1) + " bytes"},
      // Each field within its limit, the two of them over the frame's: refused at the second
      // field's length, before any of its bytes.
      {"fields over the frame's limit together", Word(2) + Word(kSmall) + smallField + Word(kLargestField),
       "a frame of over " + std::to_string(std::uint64_t{kSmall} + kLargestField) + " bytes"},
  };
  for (const auto& c : cases) EXPECT_EQ(Problem(c.bytes), c.problem) << c.label;
  // The same frame within the limits reads whole.
  const Frame frame = {"cb", Field(), std::string(3, '\0')};
  bool ended = false;
  EXPECT_EQ(Problem(Encode(frame), &ended), "");
  EXPECT_FALSE(ended);
}

}  // namespace
}  // namespace zelvo::hostkit

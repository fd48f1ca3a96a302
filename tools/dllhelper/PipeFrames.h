// The frames that zelvo-host and its 32-bit helper exchange over a pipe. A frame is a list of
// fields, each a byte string or null (the plug-in's texts may be null pointers): a 32-bit count
// of fields, then for each field a 32-bit length, or 0xFFFFFFFF for null, and its bytes. All
// numbers are little-endian.
//
// The conversation, host to helper and back:
//   helper: ready                       or  refuse, reason (and the helper ends)
//   host:   call, export, arguments...  helper: done, once the export has returned
//   during a call, any number of times:
//     helper: cb, entry, arguments...   a callback or service that the plug-in called
//     host:   reply, text               the entry delivered a reply (zero or more times)
//     host:   ret, value...             the entry returned
//   host:   quit
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelvo::hostkit {

using Field = std::optional<std::string>;
using Frame = std::vector<Field>;

inline constexpr std::uint32_t kNullField = 0xFFFFFFFFu;
// No frame of this conversation is larger; a larger count means the stream is not ours.
inline constexpr std::uint32_t kLargestField = 0x7FFFFFFFu;
inline constexpr std::uint32_t kMostFields = 64;

inline void PutWord(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

inline std::string Encode(const Frame& frame) {
  std::string out;
  PutWord(out, static_cast<std::uint32_t>(frame.size()));
  for (const Field& field : frame) {
    PutWord(out, field ? static_cast<std::uint32_t>(field->size()) : kNullField);
    if (field) out += *field;
  }
  return out;
}

// Reads one frame through `read(buffer, bytes)`, which fills exactly that many bytes or fails.
template <class ReadExactly>
std::optional<Frame> Decode(ReadExactly&& read) {
  const auto word = [&read](std::uint32_t& value) {
    unsigned char bytes[4];
    if (!read(bytes, 4)) return false;
    value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | bytes[i];
    return true;
  };
  std::uint32_t count = 0;
  if (!word(count) || count > kMostFields) return std::nullopt;
  Frame frame;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t size = 0;
    if (!word(size)) return std::nullopt;
    if (size == kNullField) {
      frame.emplace_back();
      continue;
    }
    if (size > kLargestField) return std::nullopt;
    std::string field(size, '\0');
    if (size && !read(field.data(), size)) return std::nullopt;
    frame.emplace_back(std::move(field));
  }
  return frame;
}

// A text the plug-in or the host passed, null kept as null.
inline Field FieldOf(const char* text) { return text ? Field(text) : Field(); }
inline const char* TextOf(const Field& field) { return field ? field->c_str() : nullptr; }

}  // namespace zelvo::hostkit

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

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelvo::hostkit {

using Field = std::optional<std::string>;
using Frame = std::vector<Field>;

inline constexpr std::uint32_t kNullField = 0xFFFFFFFFu;
// The largest legitimate field is a page (the host drops one past 256 MiB) or a page copy that
// the plug-in saves; a little room above it. A frame holds at most one such field and small ones.
// Anything larger means the peer is broken or hostile: refused before any of it is allocated.
inline constexpr std::uint32_t kLargestField = (256u << 20) + (1u << 20);
inline constexpr std::uint64_t kLargestFrame = std::uint64_t{kLargestField} + (1u << 20);
inline constexpr std::uint32_t kMostFields = 64;
// A field grows by at most this much before its bytes have arrived.
inline constexpr std::uint32_t kReadChunk = 1u << 20;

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

// Why a frame cannot cross, or empty: a field or the frame over its limit.
inline std::string FrameProblem(const Frame& frame) {
  if (frame.size() > kMostFields) return std::to_string(frame.size()) + " fields";
  std::uint64_t total = 0;
  for (const Field& field : frame) {
    if (!field) continue;
    if (field->size() > kLargestField)
      return "a field of " + std::to_string(field->size()) + " bytes (at most " +
             std::to_string(kLargestField) + ")";
    total += field->size();
  }
  if (total > kLargestFrame) return "a frame of " + std::to_string(total) + " bytes";
  return {};
}

// Reads one frame through `read(buffer, bytes)`, which fills exactly that many bytes or fails.
// Nothing when the stream ends or breaks a limit; then `problem`, when given, says which limit
// (it stays empty when the stream ended). Memory grows only with bytes that arrived.
template <class ReadExactly>
std::optional<Frame> Decode(ReadExactly&& read, std::string* problem = nullptr) {
  const auto word = [&read](std::uint32_t& value) {
    unsigned char bytes[4];
    if (!read(bytes, 4)) return false;
    value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | bytes[i];
    return true;
  };
  const auto refuse = [problem](const std::string& why) {
    if (problem) *problem = why;
    return std::nullopt;
  };
  std::uint32_t count = 0;
  if (!word(count)) return std::nullopt;
  if (count > kMostFields) return refuse("a frame of " + std::to_string(count) + " fields");
  Frame frame;
  std::uint64_t total = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t size = 0;
    if (!word(size)) return std::nullopt;
    if (size == kNullField) {
      frame.emplace_back();
      continue;
    }
    if (size > kLargestField) return refuse("a field of " + std::to_string(size) + " bytes");
    if ((total += size) > kLargestFrame) return refuse("a frame of over " + std::to_string(total) + " bytes");
    std::string field;
    while (field.size() < size) {
      const std::size_t at = field.size();
      const std::size_t chunk = std::min<std::size_t>(size - at, kReadChunk);
      field.resize(at + chunk);
      if (!read(field.data() + at, chunk)) return std::nullopt;
    }
    frame.emplace_back(std::move(field));
  }
  return frame;
}

// A text the plug-in or the host passed, null kept as null.
inline Field FieldOf(const char* text) { return text ? Field(text) : Field(); }
inline const char* TextOf(const Field& field) { return field ? field->c_str() : nullptr; }

}  // namespace zelvo::hostkit

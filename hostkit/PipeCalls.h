// The calls that cross the pipe between zelvo-host and its helper, made from the lists of the ABI
// header: every entry the plug-in can call by name (Entries.h), and how each C type of the lists crosses as
// fields of a frame (PipeFrames.h):
//   const char*        one field, null kept as null
//   int32_t, uint32_t  one decimal field
//   a callback         one field, "1" when the host has it (PlgInit's arguments)
//   TReplyCallback     no field: each "reply" frame during the call goes to it
//   TDArray*           two fields: a name for the slot (null for no slot), and the bytes of the
//                      block behind it (null for none). After the entry's result, the "ret" frame
//                      gives each block back the same way, so both ends hold the same pixels.
// A "ret" frame is "ret", then the result (int32_t in decimal; THostProc "1" when the host has
// the entry), then the blocks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "Entries.h"
#include "PipeFrames.h"
#include "ZelvoDiskTrumoAbi.h"

namespace zelvo::hostkit {

inline std::string Number(long long value) { return std::to_string(value); }
inline long long NumberOf(const Field& field) {
  return field ? std::strtoll(field->c_str(), nullptr, 10) : 0;
}

// A value of each C type of the lists as its field, and back: a text, a number, and an entry or
// callback as whether there is one. The reply callback and the pixel slot carry each end's own
// state, and each end crosses them with its own code.
inline Field FieldFor(const char* text) { return FieldOf(text); }
inline Field FieldFor(std::int32_t value) { return Number(value); }
inline Field FieldFor(std::uint32_t value) { return Number(value); }
template <class Result, class... Arguments>
Field FieldFor(Result(ZT_CALL* entry)(Arguments...)) {
  return entry ? "1" : "0";
}
inline bool HasEntry(const Field& field) { return field == "1"; }
template <class Value>
Value ValueOf(const Field& field) {
  if constexpr (std::is_same_v<Value, const char*>)
    return TextOf(field);
  else
    return static_cast<Value>(NumberOf(field));
}

// The field at `at` of the frame, null past its end; `at` moves on.
inline const Field& Next(const Frame& frame, std::size_t& at) {
  static const Field kNone;
  const std::size_t index = at++;
  return index < frame.size() ? frame[index] : kNone;
}

}  // namespace zelvo::hostkit

// For hosts of the plug-in: every entry the plug-in can call, the six callbacks and then the
// services, by one number and by name, made from the lists of the ABI header.
#pragma once

#include <string_view>

#include "ZelvoDiskTrumoAbi.h"

namespace zelvo::hostkit {

enum Entry {
#define ZT_ENTRY_(name, ...) kEntry##name,
  ZT_CALLBACKS(ZT_ENTRY_) ZT_SERVICES(ZT_ENTRY_, ZT_ENTRY_)
#undef ZT_ENTRY_
      kEntryCount
};
inline constexpr int kFirstService = kEntryHostSetResult + 1;

inline constexpr const char* kEntryNames[kEntryCount] = {
#define ZT_ENTRY_NAME_(name, ...) #name,
    ZT_CALLBACKS(ZT_ENTRY_NAME_) ZT_SERVICES(ZT_ENTRY_NAME_, ZT_ENTRY_NAME_)
#undef ZT_ENTRY_NAME_
};

// The entry of the name, or kEntryCount.
inline Entry EntryNamed(std::string_view name) {
  for (int i = 0; i < kEntryCount; ++i)
    if (name == kEntryNames[i]) return static_cast<Entry>(i);
  return kEntryCount;
}

}  // namespace zelvo::hostkit

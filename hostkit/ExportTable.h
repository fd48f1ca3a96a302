// For hosts of the plug-in: its eight exports as found in a loaded library by their plain names.
// Made from the export list of the ABI header.
#pragma once

#include <type_traits>

#include "ZelvoDiskTrumoAbi.h"

namespace zelvo::hostkit {

// One slot for each export, named as the export.
struct ExportTable {
#define ZT_EXPORT_SLOT_(name, bytes, parameters) decltype(&::name) name = nullptr;
  ZT_EXPORTS(ZT_EXPORT_SLOT_)
#undef ZT_EXPORT_SLOT_
};

// The bytes that a stdcall export removes from the 32-bit stack: each argument takes a word.
template <class Function>
struct ArgumentBytes;
template <class... Arguments>
struct ArgumentBytes<void(ZT_CALL*)(Arguments...)> {
  static constexpr unsigned value = (0u + ... + unsigned((sizeof(Arguments) + 3) / 4 * 4));
};
#define ZT_CHECK_BYTES_(name, bytes, parameters)                                        \
  static_assert(sizeof(void*) != 4 || ArgumentBytes<decltype(&::name)>::value == bytes, \
                #name ": the list's argument bytes do not match its parameters");
ZT_EXPORTS(ZT_CHECK_BYTES_)
#undef ZT_CHECK_BYTES_

// Fills the table through `find(name)`, which answers an export's address or null (dlsym,
// GetProcAddress); the name of the first export missing, or null when all eight are there.
template <class Find>
const char* FindExports(Find&& find, ExportTable& table) {
  const char* missing = nullptr;
  const auto bind = [&](const char* name, auto& slot) {
    slot =
        reinterpret_cast<std::remove_reference_t<decltype(slot)>>(reinterpret_cast<void (*)()>(find(name)));
    if (!slot && !missing) missing = name;
  };
#define ZT_BIND_(name, bytes, parameters) bind(#name, table.name);
  ZT_EXPORTS(ZT_BIND_)
#undef ZT_BIND_
  return missing;
}

// The table of a plug-in linked into the program itself (the tests that reach inside, the
// fuzzers); only a program that calls this needs the plug-in's code.
inline const ExportTable& LinkedExports() {
#define ZT_LINKED_(name, bytes, parameters) &::name,
  static const ExportTable linked = {ZT_EXPORTS(ZT_LINKED_)};
#undef ZT_LINKED_
  return linked;
}

}  // namespace zelvo::hostkit

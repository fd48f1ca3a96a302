// For hosts of the plug-in: its eight exports as found in a loaded library by their plain names.
#pragma once

#include <type_traits>

#include "ZelvoDiskTrumoAbi.h"

namespace zelvo::hostkit {

struct ExportTable {
  decltype(&::PlgInit) init = nullptr;
  decltype(&::PlgDestroy) destroy = nullptr;
  decltype(&::PlgInfo) info = nullptr;
  decltype(&::PlgGetAbout) getAbout = nullptr;
  decltype(&::PlgGetOptions) getOptions = nullptr;
  decltype(&::PlgGetDirectLink) getDirectLink = nullptr;
  decltype(&::PlgOnError) onError = nullptr;
  decltype(&::PlgOnSuccess) onSuccess = nullptr;
};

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
  bind("PlgInit", table.init);
  bind("PlgDestroy", table.destroy);
  bind("PlgInfo", table.info);
  bind("PlgGetAbout", table.getAbout);
  bind("PlgGetOptions", table.getOptions);
  bind("PlgGetDirectLink", table.getDirectLink);
  bind("PlgOnError", table.onError);
  bind("PlgOnSuccess", table.onSuccess);
  return missing;
}

// The table of a plug-in linked into the program itself (the tests that reach inside, the
// fuzzers); only a program that calls this needs the plug-in's code.
inline const ExportTable& LinkedExports() {
  static const ExportTable linked = {&::PlgInit,       &::PlgDestroy,       &::PlgInfo,    &::PlgGetAbout,
                                     &::PlgGetOptions, &::PlgGetDirectLink, &::PlgOnError, &::PlgOnSuccess};
  return linked;
}

}  // namespace zelvo::hostkit

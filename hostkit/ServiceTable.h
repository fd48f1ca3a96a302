// For hosts of the plug-in (the reference host, the benchmark's, the fuzzers' and the tests' own
// small hosts): the services a host offers, by name, as HostGetProc hands them out. Made from
// the service list of the ABI header.
#pragma once

#include <string_view>

#include "ZelvoDiskTrumoAbi.h"

namespace zelvo::hostkit {

// The services that the plug-in calls, in the list's order; an empty entry is a service the host
// lacks.
struct ServiceTable {
#define ZT_TABLE_SLOT_(name, result, parameters) T##name name = nullptr;
#define ZT_NO_SLOT_(name)
  ZT_SERVICES(ZT_TABLE_SLOT_, ZT_NO_SLOT_)
#undef ZT_TABLE_SLOT_
#undef ZT_NO_SLOT_
};

// The table's entry for a service; null for one the table does not hold.
inline THostProc ServiceEntry(const ServiceTable& table, TServiceIndex service) {
  switch (service) {
#define ZT_TABLE_CASE_(name, result, parameters) \
  case ZT_##name:                                \
    return reinterpret_cast<THostProc>(table.name);
#define ZT_NO_CASE_(name)
    ZT_SERVICES(ZT_TABLE_CASE_, ZT_NO_CASE_)
#undef ZT_TABLE_CASE_
#undef ZT_NO_CASE_
    default:
      return nullptr;
  }
}

// The entry for the name, as HostGetProc answers it; null for a name the table does not hold.
inline THostProc LookupService(const ServiceTable& table, std::string_view name) {
  for (int i = 0; i < ZT_SERVICE_COUNT; ++i)
    if (name == ZT_SERVICE_NAMES[i]) return ServiceEntry(table, static_cast<TServiceIndex>(i));
  return nullptr;
}

}  // namespace zelvo::hostkit

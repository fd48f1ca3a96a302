// For hosts of the plug-in (the reference host, the benchmark's, the fuzzers' and the tests'
// own small hosts): the services a host offers, by name, as HostGetProc hands them out.
#pragma once

#include <string_view>

#include "ZelvoDiskTrumoAbi.h"

namespace zelvo::hostkit {

// The thirteen services that the plug-in calls; an empty entry is a service the host lacks.
struct ServiceTable {
  THTTPHead HTTPHead = nullptr;
  TShowMsg ShowMsg = nullptr;
  TSimpleOptions SimpleOptions = nullptr;
  TGetOption GetOption = nullptr;
  TSetOption SetOption = nullptr;
  TGetLocation GetLocation = nullptr;
  TModQuery ModQuery = nullptr;
  TShowHAWindow ShowHAWindow = nullptr;
  TGetPicSize GetPicSize = nullptr;
  TPicToArr PicToArr = nullptr;
  TArrToPic ArrToPic = nullptr;
  TSetArrLen SetArrLen = nullptr;
  TProgName ProgName = nullptr;
};

// The table's entry for a service; null for one the table does not hold.
inline THostProc ServiceEntry(const ServiceTable& table, TServiceIndex service) {
  const auto proc = [](auto entry) { return reinterpret_cast<THostProc>(entry); };
  switch (service) {
    case ZT_HTTPHead:
      return proc(table.HTTPHead);
    case ZT_ShowMsg:
      return proc(table.ShowMsg);
    case ZT_SimpleOptions:
      return proc(table.SimpleOptions);
    case ZT_GetOption:
      return proc(table.GetOption);
    case ZT_SetOption:
      return proc(table.SetOption);
    case ZT_GetLocation:
      return proc(table.GetLocation);
    case ZT_ModQuery:
      return proc(table.ModQuery);
    case ZT_ShowHAWindow:
      return proc(table.ShowHAWindow);
    case ZT_GetPicSize:
      return proc(table.GetPicSize);
    case ZT_PicToArr:
      return proc(table.PicToArr);
    case ZT_ArrToPic:
      return proc(table.ArrToPic);
    case ZT_SetArrLen:
      return proc(table.SetArrLen);
    case ZT_ProgName:
      return proc(table.ProgName);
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

// Recognises the error pages that web servers and gateways send in place of the service's pages.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "Cp1251.h"
#include "MarkerScan.h"

namespace zelvo {

struct ServerError {
  Marker marker;  // found anywhere in the page, in any letter case
  std::string_view message;
};

// Tested in this order: the first row whose marker the page holds gives the message.
inline constexpr std::array<ServerError, 4> kServerErrors = {{
    {{"500 internal server error", true}, "500 Internal Server Error (внутренняя ошибка сервера)."_ansi},
    {{"503 service temporarily unavailable", true},
     "503 Service Temporarily Unavailable (сервис недоступен)."_ansi},
    {{"504 gateway time-out", true}, "504 Gateway Time-out (шлюз не отвечает)."_ansi},
    // The word after "ошибка" starts with a Latin "c", as the service's users have always seen it.
    {{"fatal error", true}, "Fatal error (ошибка cервера)."_ansi},
}};

// The markers alone, in the table's order, for a page scan that starts with them.
inline constexpr std::array<Marker, kServerErrors.size()> kServerErrorMarkers = [] {
  std::array<Marker, kServerErrors.size()> markers{};
  for (std::size_t i = 0; i < markers.size(); ++i) markers[i] = kServerErrors[i].marker;
  return markers;
}();

// The readable message of a server error page, or the empty text.
std::string ServerErrorText(std::string_view page);

// The same from a scan whose set starts with kServerErrorMarkers.
std::string ServerErrorText(const MarkerHits& hits);

}  // namespace zelvo

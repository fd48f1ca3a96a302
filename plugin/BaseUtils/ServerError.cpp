/*
 * Gives the message of the first kServerErrors row whose marker the page or the scan holds, else
 * the empty text.
 */
#include "ServerError.h"

namespace zelvo {

std::string ServerErrorText(const MarkerHits& hits) {
  // Hit i is row i only when the scan's marker set began with kServerErrorMarkers.
  for (std::size_t i = 0; i < kServerErrors.size(); ++i)
    if (hits.Found(i)) return std::string(kServerErrors[i].message);
  return {};
}

std::string ServerErrorText(std::string_view page) {
  for (const ServerError& error : kServerErrors)
    if (ContainsIgnoringCase(page, error.marker.text)) return std::string(error.message);
  return {};
}

}  // namespace zelvo

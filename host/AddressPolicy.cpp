#include "AddressPolicy.h"

#include <curl/curl.h>

#include <utility>
#include <vector>

#include "ServiceHosts.h"

namespace zelvo::host {
namespace {

// The scheme and host of an address (lower case), as libcurl reads it; empty when it has none. A
// blank is allowed: a password that a user typed into a link may hold one.
std::pair<std::string, std::string> SchemeAndHost(const std::string& address) {
  std::pair<std::string, std::string> parts;
  CURLU* url = curl_url();
  if (curl_url_set(url, CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE) ==
      CURLUE_OK) {
    char* part = nullptr;
    if (curl_url_get(url, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) parts.first = Lower(part);
    curl_free(part);
    part = nullptr;
    if (curl_url_get(url, CURLUPART_HOST, &part, 0) == CURLUE_OK) parts.second = Lower(part);
    curl_free(part);
  }
  curl_url_cleanup(url);
  return parts;
}

bool IsWeb(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

// The site and the legacy name come first among the service's hosts; the mirrors after them.
bool IsServiceHost(const std::string& host, bool mirrors) {
  const std::vector<std::string> names = ServiceHostNames();
  const std::size_t count = mirrors ? names.size() : 2;
  for (std::size_t i = 0; i < count; ++i)
    if (Lower(names[i]) == host) return true;
  return false;
}

}  // namespace

bool IsWebAddress(const std::string& address) { return IsWeb(SchemeAndHost(address).first); }

bool OnServiceHosts(const std::string& address, bool mirrors) {
  const auto [scheme, host] = SchemeAndHost(address);
  return IsWeb(scheme) && IsServiceHost(host, mirrors);
}

}  // namespace zelvo::host

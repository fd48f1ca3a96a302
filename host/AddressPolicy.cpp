/*
 * Checks and rewrites addresses with libcurl's URL parser. Each function parses into a fresh CURLU
 * handle that a unique_ptr frees. When parsing fails, most functions hand back their input
 * unchanged. Scheme checks are done here, not by libcurl, and service hosts are found by comparing
 * the lower-cased host with ServiceHostNames.
 */
#include "AddressPolicy.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "ServiceHosts.h"
#include "Text.h"

namespace zelvo::host {
namespace {

// Unsupported schemes still parse, so the caller's own checks can refuse them, and blanks are
// accepted.
constexpr unsigned kReading = CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE;

using Url = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;
Url NewUrl() { return Url(curl_url(), &curl_url_cleanup); }

// A part of the address, or empty.
std::string Part(CURLU* url, CURLUPart which) {
  char* part = nullptr;
  std::string text;
  if (curl_url_get(url, which, &part, 0) == CURLUE_OK && part) text = part;
  curl_free(part);
  return text;
}

// The scheme and host of an address (lower case), as libcurl reads it; empty when it has none. A
// blank is allowed: a password that a user typed into a link may hold one.
std::pair<std::string, std::string> SchemeAndHost(const std::string& address) {
  const Url url = NewUrl();
  // A failed parse gives two empty strings, so IsWeb rejects it.
  if (curl_url_set(url.get(), CURLUPART_URL, address.c_str(), kReading) != CURLUE_OK) return {};
  return {Lower(Part(url.get(), CURLUPART_SCHEME)), Lower(Part(url.get(), CURLUPART_HOST))};
}

bool IsWeb(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

// The site and the legacy name come first among the service's hosts; the mirrors after them.
bool IsServiceHost(const std::string& host, bool mirrors) {
  const std::vector<std::string> names = ServiceHostNames();
  // Without mirrors, only the first two names are compared.
  const std::size_t count = mirrors ? names.size() : 2;
  for (std::size_t i = 0; i < count; ++i)
    if (Lower(names[i]) == host) return true;
  return false;
}

}  // namespace

bool IsAddress(const std::string& address) {
  // No default scheme is set, so a relative address such as "/a" is refused; ResolvedLocation
  // relies on this.
  return curl_url_set(NewUrl().get(), CURLUPART_URL, address.c_str(), kReading) == CURLUE_OK;
}

bool IsWebAddress(const std::string& address) { return IsWeb(SchemeAndHost(address).first); }

bool OnServiceHosts(const std::string& address, bool mirrors) {
  const auto [scheme, host] = SchemeAndHost(address);
  return IsWeb(scheme) && IsServiceHost(host, mirrors);
}

std::string AsPlainHttp(const std::string& address) {
  const Url url = NewUrl();
  if (curl_url_set(url.get(), CURLUPART_URL, address.c_str(), kReading) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_SCHEME, "http", 0) != CURLUE_OK)
    return address;
  const std::string plain = Part(url.get(), CURLUPART_URL);
  return plain.empty() ? address : plain;
}

std::string ResolvedLocation(const std::string& request, const std::string& location) {
  // An empty or absolute location comes back as it is.
  if (location.empty() || IsAddress(location)) return location;
  // Setting a relative address on a parsed one resolves it, as a browser does.
  const Url url = NewUrl();
  if (curl_url_set(url.get(), CURLUPART_URL, request.c_str(), kReading) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_URL, location.c_str(), kReading) != CURLUE_OK)
    return location;
  const std::string resolved = Part(url.get(), CURLUPART_URL);
  return resolved.empty() ? location : resolved;
}

std::string ComparableAddress(const std::string& address) {
  const Url url = NewUrl();
  if (curl_url_set(url.get(), CURLUPART_URL, address.c_str(), kReading | CURLU_URLENCODE) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_HOST, Lower(Part(url.get(), CURLUPART_HOST)).c_str(), 0) !=
          CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_FRAGMENT, nullptr, 0) != CURLUE_OK)
    return address;
  char* part = nullptr;
  std::string text = address;
  if (curl_url_get(url.get(), CURLUPART_URL, &part, CURLU_NO_DEFAULT_PORT) == CURLUE_OK && part) text = part;
  curl_free(part);
  // "%d0" and "%D0" are the same byte; browsers write the capitals.
  for (std::size_t at = text.find('%'); at != std::string::npos && at + 2 < text.size();
       at = text.find('%', at + 1))
    for (std::size_t k = at + 1; k <= at + 2; ++k)
      text[k] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[k])));
  return text;
}

// Returns "" when the value is acceptable and the usage text otherwise.
std::string CheckLoopbackAddress(const std::string& value) {
  const std::string usage =
      "must be a loopback address and a port: 127.0.0.1:PORT or [::1]:PORT, the port from 1 to 65535";
  // Splitting at the last colon lets "[::1]:80" keep its IPv6 colons in the host.
  const std::size_t colon = value.rfind(':');
  if (colon == std::string::npos) return usage;
  const std::string host = value.substr(0, colon), port = value.substr(colon + 1);
  const bool digits =
      !port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos;
  // At most five digits keeps stoi in range, so "0" and "70000" get usage.
  if (!digits || std::stoi(port) < 1 || std::stoi(port) > 65535) return usage;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1)
    return (ntohl(v4.s_addr) >> 24) == 127 ? std::string() : usage;
  in6_addr v6{};
  // An IPv6 host needs brackets; "::1:80" fails both parses and gives usage.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']' &&
      inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &v6) == 1)
    return std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0 ? std::string() : usage;
  return usage;
}

}  // namespace zelvo::host

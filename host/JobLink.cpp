#include "JobLink.h"

#include <curl/curl.h>

#include <algorithm>
#include <optional>

#include "AddressPolicy.h"
#include "Encoding.h"
#include "ServiceConfig.h"
#include "Text.h"

namespace zelvo::host {
namespace {

struct Parts {
  std::string scheme;    // "http://"
  std::string password;  // as written, empty when there is none
  std::string rest;      // the host and what follows it
};

// The password is what precedes the last "@" before the path, as a browser reads a link.
Parts Split(const std::string& link) {
  const std::size_t scheme = link.find("://");
  if (scheme == std::string::npos) return {{}, {}, link};
  const std::size_t start = scheme + 3;
  const std::size_t end = link.find_first_of("/?#", start);
  const std::size_t at = link.rfind('@', end == std::string::npos ? std::string::npos : end);
  if (at == std::string::npos || at < start) return {link.substr(0, start), {}, link.substr(start)};
  return {link.substr(0, start), link.substr(start, at - start), link.substr(at + 1)};
}

}  // namespace

// "%XX" becomes its byte, as libcurl decodes it; NUL included, which the caller refuses.
std::string PercentDecoded(const std::string& text) {
  int length = 0;
  char* decoded = curl_easy_unescape(nullptr, text.c_str(), static_cast<int>(text.size()), &length);
  if (!decoded) return text;
  std::string out(decoded, static_cast<std::size_t>(length));
  curl_free(decoded);
  return out;
}

bool HasControlByte(const std::string& text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

std::string CheckLink(const std::string& link) {
  const std::string hosts = std::string(kServiceHost) + " or " + std::string(kLegacyHost);
  // A NUL would end the link early for the plug-in, which reads C strings.
  if (HasControlByte(link)) return "holds a control character, which no link holds: \"" + link + "\"";
  const Parts parts = Split(link);
  const std::string password = PercentDecoded(parts.password);
  // The plug-in reads the password up to the first "@": one inside it would cut it short.
  if (password.find('@') != std::string::npos)
    return "a password cannot hold \"@\", since the plug-in reads the password up to the first one: \"" +
           link + "\"";
  if (!OnServiceHosts(link, false))
    return "must be an http or https link on " + hosts +
           " (a password holding \"#\", \"/\" or \"?\" is written %23, %2F, %3F): \"" + link + "\"";
  // The plug-in reads a password in an http link only: in an https one it would take the
  // password for part of the host, and the service would say the password is wrong.
  if (!parts.password.empty() && Lower(parts.scheme) != "http://")
    return "a password goes in an http link (http://PASSWORD@" + parts.rest +
           "), where the plug-in reads it: \"" + link + "\"";
  if (const std::string why = WhyNotPostable(password); !why.empty())
    return "the password " + why + ": \"" + link + "\"";
  return {};
}

std::string WhyNotPostable(const std::string& text) {
  if (HasControlByte(text)) return "holds a control character (%00 to %1F, %7F)";
  if (Utf8FromAnsi(AnsiFromUtf8(text)) != text)
    return "holds a letter that Windows-1251, the plug-in's code page, lacks";
  return {};
}

std::string DoneKey(const std::string& link) {
  const Parts parts = Split(link);
  const std::size_t hostEnd = std::min(parts.rest.find('/'), parts.rest.size());
  std::string host = Lower(parts.rest.substr(0, hostEnd));
  if (host == Lower(std::string(kLegacyHost))) host = Lower(std::string(kServiceHost));
  std::string path = parts.rest.substr(hostEnd);
  if (const std::size_t page = Lower(path).find(".html"); page != std::string::npos) path.resize(page + 5);
  return "http://" + host + path;
}

std::string PluginLink(const std::string& link) {
  const Parts parts = Split(link);
  if (parts.password.empty()) return link;
  return parts.scheme + PercentDecoded(parts.password) + "@" + parts.rest;
}

}  // namespace zelvo::host

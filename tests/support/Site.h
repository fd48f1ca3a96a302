// The service's host names as this build is configured with them (ServiceHost, LegacyHost), so
// that a build for other names passes its own suite. Tests write "{site}" for the service's host,
// "{legacy}" for the legacy one, and "{LEGACY}" for the legacy one in capitals.
#pragma once

#include <string>
#include <string_view>

#include "ServiceConfig.h"

namespace zelvo::test {

inline std::string Site(std::string_view text) {
  std::string upperLegacy(kLegacyHost);
  for (char& c : upperLegacy)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  const std::pair<std::string_view, std::string_view> names[] = {
      {"{site}", kServiceHost}, {"{legacy}", kLegacyHost}, {"{LEGACY}", upperLegacy}};
  std::string out;
  while (!text.empty()) {
    bool replaced = false;
    for (const auto& [placeholder, name] : names) {
      if (text.starts_with(placeholder)) {
        out += name;
        text.remove_prefix(placeholder.size());
        replaced = true;
        break;
      }
    }
    if (!replaced) {
      out += text.front();
      text.remove_prefix(1);
    }
  }
  return out;
}

}  // namespace zelvo::test

// The host names of the service that --service-at redirects: its site, the legacy name, and
// the seven mirrors.
#pragma once

#include <cctype>
#include <string>
#include <vector>

namespace zelvo::host {

// Host names and schemes compare in lower case.
inline std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

inline std::vector<std::string> ServiceHostNames() {
  std::vector<std::string> names = {ZT_SERVICE_HOST, ZT_LEGACY_HOST};
  for (const char letter : std::string("abcdefg"))
    names.push_back(std::string(1, letter) + "-" + ZT_SERVICE_HOST);
  return names;
}

}  // namespace zelvo::host

// The host names of the service that --service-at redirects: its site, the legacy name, and
// the seven mirrors.
#pragma once

#include <string>
#include <vector>

#include "ServiceConfig.h"

namespace zelvo::host {

inline std::vector<std::string> ServiceHostNames() {
  std::vector<std::string> names = {std::string(kServiceHost), std::string(kLegacyHost)};
  for (const char letter : kMirrorLetters)
    names.push_back(std::string(1, letter) + "-" + std::string(kServiceHost));
  return names;
}

}  // namespace zelvo::host

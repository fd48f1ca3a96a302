// The header block of an HTTP reply, as libcurl hands it over and an archive keeps it.
#pragma once

#include <string>

namespace zelvo::host {

// The header block's value of the header (its name in any letter case), or empty.
std::string HeaderValue(const std::string& headers, const std::string& name);

}  // namespace zelvo::host

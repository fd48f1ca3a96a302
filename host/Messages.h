// The one way zelvo-host speaks to the user about itself: a line on standard error that starts
// with its name. The job log and the answers have their own streams.
#pragma once

#include <iostream>
#include <string_view>

namespace zelvo::host {

inline void Say(std::string_view line) { std::cerr << "zelvo-host: " << line << "\n" << std::flush; }

}  // namespace zelvo::host

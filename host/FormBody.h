// The body of a post as the service expects it.
#pragma once

#include <string>

namespace zelvo::host {

// The form body for a post: the lines joined by "&", each name and value percent-encoded. A
// leading "%simple%" is the plug-in's word that nothing needs encoding; it is dropped, and
// changes nothing else, since encoding a text that needs none leaves it as it is.
std::string FormBody(const std::string& lines);

}  // namespace zelvo::host

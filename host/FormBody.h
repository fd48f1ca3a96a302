// The body of a post as the service expects it.
#pragma once

#include <string>
#include <vector>

namespace zelvo::host {

// The form body for a post: the lines joined by "&", each name and value percent-encoded. A
// leading "%simple%" is the plug-in's word that nothing needs encoding; it is dropped, and
// changes nothing else, since encoding a text that needs none leaves it as it is.
std::string FormBody(const std::string& lines);

// The names of the fields in which two form bodies differ ("+" and "%20" alike, the order of the
// fields aside), in the order they first appear; empty when they carry the same fields. A value
// that a sanitized recording removed (kRemovedValue) matches any value of its field.
std::vector<std::string> FieldsThatDiffer(const std::string& body, const std::string& other);

}  // namespace zelvo::host

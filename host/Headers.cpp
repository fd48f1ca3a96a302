/*
 * Finds one header's value in a header block, line by line, matching the name in any letter case
 * and trimming blanks around the value.
 */
#include "Headers.h"

#include <string_view>

#include "Text.h"

namespace zelvo::host {

std::string HeaderValue(const std::string& headers, const std::string& name) {
  const std::string wanted = Lower(name);
  std::size_t at = 0;
  while (at < headers.size()) {
    std::size_t end = headers.find('\n', at);
    if (end == std::string::npos) end = headers.size();
    std::string_view line(headers.data() + at, end - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // The colon must follow the name at once, so "Name :" never matches; the first matching line
    // wins, and the status line cannot match since no header name precedes a colon there.
    if (line.size() > wanted.size() && line[wanted.size()] == ':' &&
        Lower(std::string(line.substr(0, wanted.size()))) == wanted) {
      line.remove_prefix(wanted.size() + 1);
      while (line.starts_with(' ') || line.starts_with('\t')) line.remove_prefix(1);
      while (line.ends_with(' ') || line.ends_with('\t')) line.remove_suffix(1);
      return std::string(line);
    }
    at = end + 1;
  }
  return {};
}

}  // namespace zelvo::host

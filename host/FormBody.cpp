#include "FormBody.h"

#include <curl/curl.h>

#include <algorithm>
#include <string_view>

namespace zelvo::host {

std::string FormBody(const std::string& lines) {
  constexpr std::string_view kSimple = "%simple%";
  std::string_view rest(lines);
  if (rest.starts_with(kSimple)) rest.remove_prefix(kSimple.size());
  const auto escape = [](std::string_view text) {
    char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
    std::string out = escaped ? escaped : "";
    curl_free(escaped);
    return out;
  };
  std::string body;
  while (true) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = rest.substr(0, end);
    const std::size_t eq = std::min(line.find('='), line.size());
    if (!body.empty()) body += '&';
    body += escape(line.substr(0, eq));
    if (eq < line.size()) body += "=" + escape(line.substr(eq + 1));
    if (end == rest.size()) break;
    rest.remove_prefix(end + 1);
  }
  return body;
}

}  // namespace zelvo::host

/*
 * Builds the form body of a post from lines of name=value, and compares two such bodies field by
 * field. FormBody encodes each part with libcurl. FieldsThatDiffer decodes both bodies through
 * Fields, then looks for each field of either body in the other, where kRemovedValue from the
 * recording format matches any value.
 */
#include "FormBody.h"

#include <curl/curl.h>

#include <algorithm>
#include <string_view>

#include "HarFormat.h"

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
    // A last line without a line feed runs to the end of the text: "a=1\nb" gives "a=1&b", and
    // "a=1\n" gives "a=1&", with an empty last field.
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = rest.substr(0, end);
    // A line without "=" is a name alone, and it is written with no "=".
    const std::size_t eq = std::min(line.find('='), line.size());
    if (!body.empty()) body += '&';
    body += escape(line.substr(0, eq));
    if (eq < line.size()) body += "=" + escape(line.substr(eq + 1));
    if (end == rest.size()) break;
    rest.remove_prefix(end + 1);
  }
  return body;
}

namespace {

// The body's fields, decoded, in their order.
std::vector<std::pair<std::string, std::string>> Fields(const std::string& body) {
  // "+" becomes a blank before decoding, so "a+b" and "a%20b" both read "a b"; a text that libcurl
  // cannot decode is kept as it is.
  const auto unescape = [](std::string text) {
    std::replace(text.begin(), text.end(), '+', ' ');
    int length = 0;
    char* decoded = curl_easy_unescape(nullptr, text.data(), static_cast<int>(text.size()), &length);
    std::string out = decoded ? std::string(decoded, static_cast<std::size_t>(length)) : text;
    curl_free(decoded);
    return out;
  };
  std::vector<std::pair<std::string, std::string>> fields;
  std::string_view rest(body);
  while (!rest.empty()) {
    const std::string_view field = rest.substr(0, rest.find('&'));
    const std::size_t eq = std::min(field.find('='), field.size());
    // A field without "=" has an empty value, so "a" and "a=" compare alike.
    fields.emplace_back(unescape(std::string(field.substr(0, eq))),
                        eq < field.size() ? unescape(std::string(field.substr(eq + 1))) : std::string());
    // The min steps past the "&" without running past the last field; a trailing "&" thus adds no
    // empty field.
    rest.remove_prefix(std::min(field.size() + 1, rest.size()));
  }
  return fields;
}

}  // namespace

std::vector<std::string> FieldsThatDiffer(const std::string& body, const std::string& other) {
  const auto mine = Fields(body), theirs = Fields(other);
  std::vector<std::string> names;
  // A field of one that the other lacks, value and all, names a difference; a value that a
  // sanitized recording removed stands for any value of its field.
  const auto same = [](const auto& one, const auto& another) {
    return one.first == another.first &&
           (one.second == another.second || one.second == kRemovedValue || another.second == kRemovedValue);
  };
  // Each name goes in once, however many of its fields differ. Fields are matched against any of
  // the other body's fields and are not counted, so "a=1&a=1" and "a=1" differ in nothing.
  const auto lacking = [&names, &same](const auto& fields, const auto& in) {
    for (const auto& field : fields)
      if (std::none_of(in.begin(), in.end(), [&](const auto& candidate) { return same(field, candidate); }) &&
          std::find(names.begin(), names.end(), field.first) == names.end())
        names.push_back(field.first);
  };
  lacking(mine, theirs);
  lacking(theirs, mine);
  return names;
}

}  // namespace zelvo::host

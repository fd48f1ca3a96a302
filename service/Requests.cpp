/*
 * Parses the head of an HTTP request from raw bytes into a Head, and builds the head and refusal
 * text of replies. ParseHead splits the bytes that have arrived into lines under the size and
 * count limits of kLimits. Once the blank line arrives it hands the lines to Checked, which
 * validates the request line and headers and fills the Request; any failure becomes a Head whose
 * refusal holds the status. Request::Param later decodes query or form fields with the same
 * percent decoding. ReplyHead always ends a head with Connection: close.
 */
#include "Requests.h"

#include <algorithm>
#include <cctype>

namespace zelvo::service {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  // The cast to unsigned char keeps bytes above 127, such as those of UTF-8, from reaching tolower
  // as negative values, which is undefined.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Returns -1 for a non-hex character, so callers test for >= 0 before using the value.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX decoded (a malformed escape stays as it is), and "+" as a blank in form fields.
std::string Decoded(std::string_view text, bool plusIsBlank) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    // Both digits must exist and be hex, so "%2F" becomes '/' (2*16+15 = 47), while "%zz" or a
    // trailing "%4" is copied literally.
    if (text[at] == '%' && at + 2 < text.size() && HexDigit(text[at + 1]) >= 0 &&
        HexDigit(text[at + 2]) >= 0) {
      decoded += static_cast<char>(HexDigit(text[at + 1]) * 16 + HexDigit(text[at + 2]));
      // Skips the two digits; the loop's ++at then skips past the whole escape.
      at += 2;
    } else if (text[at] == '+' && plusIsBlank) {
      decoded += ' ';
    } else {
      decoded += text[at];
    }
  }
  return decoded;
}

// The first value of the name in "a=1&b=2", decoded; nothing when the name is not there.
std::optional<std::string> FormField(std::string_view form, std::string_view name) {
  while (!form.empty()) {
    const std::size_t amp = form.find('&');
    const std::string_view pair = form.substr(0, amp);
    const std::size_t equals = pair.find('=');
    // Names are compared after decoding, so "a%62=1" matches the name "ab".
    if (Decoded(pair.substr(0, equals), true) == name)
      return equals == std::string_view::npos ? std::string() : Decoded(pair.substr(equals + 1), true);
    // After the last pair there is no '&', so the view empties and the loop ends.
    form = amp == std::string_view::npos ? std::string_view() : form.substr(amp + 1);
  }
  return std::nullopt;
}

bool IsToken(std::string_view text) {
  // An empty string is never a token.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
  });
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The request stays empty; callers must check refusal before using it.
Head Refused(int status, std::string why) {
  Head head;
  head.refusal = status;
  head.why = std::move(why);
  return head;
}

// The request line and the header lines of a complete head, checked.
Head Checked(const std::vector<std::string_view>& lines) {
  Head head;
  Request& request = head.request;
  const std::string_view line = lines.front();
  // The method is everything before the first space and the version everything after the last, so
  // "GET /" (one space) has first == last and is refused.
  const std::size_t first = line.find(' '), last = line.rfind(' ');
  if (first == std::string_view::npos || first == last) return Refused(400, "a malformed request line");
  const std::string_view method = line.substr(0, first), target = line.substr(first + 1, last - first - 1),
                         version = line.substr(last + 1);
  // The version is tested before the method, so an unknown version gets 505 even with an odd
  // method.
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return Refused(505, "HTTP/1.0 or 1.1 only");
  if (!IsToken(method)) return Refused(400, "a malformed method");
  if (method != "GET" && method != "HEAD" && method != "POST") return Refused(405, "GET, HEAD or POST only");
  if (target.empty() || target.front() != '/' || target.find(' ') != std::string_view::npos)
    return Refused(400, "a target that is not a path");
  request.method = method;
  const std::size_t question = target.find('?');
  // The path decodes "%XX" but keeps '+' as it is; the query stays raw and is decoded field by
  // field in Param.
  request.path = Decoded(target.substr(0, question), false);
  if (question != std::string_view::npos) request.query = target.substr(question + 1);

  std::optional<std::string> contentLength;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view header = lines[i];
    const std::size_t colon = header.find(':');
    // An empty name fails IsToken, so ": x" is refused here.
    if (colon == std::string_view::npos || !IsToken(header.substr(0, colon)))
      return Refused(400, "a malformed header line");
    const std::string_view value = Trimmed(header.substr(colon + 1));
    if (value.find('\0') != std::string_view::npos || value.find('\r') != std::string_view::npos)
      return Refused(400, "a header with a control byte");
    // Names are stored in lower case, so Header must be asked with lower-case names.
    std::string name = Lower(header.substr(0, colon));
    if (name == "content-length") {
      if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos)
        return Refused(400, "a Content-Length that is not a number");
      // Repeats are compared as text, so "10" and "010" count as different and are refused.
      if (contentLength && *contentLength != value) return Refused(400, "two different Content-Lengths");
      contentLength = std::string(value);
    } else if (name == "transfer-encoding") {
      // Any Transfer-Encoding is refused, whatever its value.
      return Refused(411, "a body needs a Content-Length");
    } else if (name == "expect") {
      if (Lower(value) != "100-continue") return Refused(417, "only 100-continue is expected");
      head.expectsContinue = true;
    }
    // Every accepted header is kept in arrival order, Content-Length and Expect included.
    request.headers.emplace_back(std::move(name), std::string(value));
  }
  if (contentLength) {
    // Leading zeros are stripped first: "000070000" leaves "70000", and all zeros leave an empty
    // view that stands for 0.
    const std::string_view digits =
        std::string_view(*contentLength)
            .substr(std::min(contentLength->find_first_not_of('0'), contentLength->size()));
    // Compared as text first, so that no count of digits can overflow.
    if (digits.size() > 9 || std::stoul(std::string(digits.empty() ? "0" : digits)) > kLimits.body)
      return Refused(413, "a body over " + std::to_string(kLimits.body / 1024) + " KiB");
    // At most nine digits remain here, so stoul cannot overflow.
    head.contentLength = digits.empty() ? 0 : std::stoul(std::string(digits));
  }
  return head;
}

}  // namespace

std::string Request::Header(std::string_view name) const {
  // First match wins; the comparison is exact, so it relies on stored names being lower case.
  for (const auto& [key, value] : headers)
    if (key == name) return value;
  return {};
}

std::string Request::Param(std::string_view name) const {
  // A query value wins over a body field of the same name.
  if (auto value = FormField(query, name)) return *value;
  // rfind at position 0 is a prefix test, so a type with "; charset=..." appended still counts as
  // a form.
  if (Header("content-type").rfind("application/x-www-form-urlencoded", 0) == 0)
    if (auto value = FormField(body, name)) return *value;
  return {};
}

// `end` is written only when a complete head is returned, refused or not.
std::optional<Head> ParseHead(std::string_view bytes, std::size_t& end) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (true) {
    const std::size_t newline = bytes.find('\n', at);
    // Offsets are measured from the start of the bytes, so the head limit bounds the whole head,
    // not each header line.
    const std::size_t limit = lines.empty() ? kLimits.requestLine : kLimits.head;
    if (newline == std::string_view::npos) {
      // Without a newline, more bytes could still complete the line, unless what has arrived
      // already passes the limit.
      if (bytes.size() > limit)
        return lines.empty() ? Refused(414, "a request line over 8 KiB") : Refused(431, "a head over 32 KiB");
      return std::nullopt;
    }
    if (newline + 1 > limit)
      return lines.empty() ? Refused(414, "a request line over 8 KiB") : Refused(431, "a head over 32 KiB");
    std::string_view line = bytes.substr(at, newline - at);
    // A bare LF ends a line as well as CRLF.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    at = newline + 1;
    if (line.empty()) {
      if (lines.empty()) continue;  // a blank line before a request is allowed and skipped
      // The body, if any, starts at `end`, just past the blank line.
      end = at;
      return Checked(lines);
    }
    // Lines include the request line, so 100 headers pass and the 101st is refused.
    if (lines.size() > kLimits.headerCount)
      return Refused(431, "more than " + std::to_string(kLimits.headerCount) + " headers");
    // A header line starting with a space or tab continues the previous one (folding) and is
    // refused.
    if (lines.size() > 1 && (line.front() == ' ' || line.front() == '\t'))
      return Refused(400, "a folded header line");
    lines.push_back(line);
  }
}

void Response::SetContent(std::string content, std::string type) {
  body = std::move(content);
  SetHeader("Content-Type", std::move(type));
}

std::string ReplyHead(const Response& response) {
  static const std::map<int, std::string_view> reasons = {
      {200, "OK"},
      {302, "Found"},
      {400, "Bad Request"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {408, "Request Timeout"},
      {411, "Length Required"},
      {413, "Content Too Large"},
      {414, "URI Too Long"},
      {417, "Expectation Failed"},
      {421, "Misdirected Request"},
      {431, "Request Header Fields Too Large"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
  };
  const auto reason = reasons.find(response.status);
  std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " +
                     std::string(reason == reasons.end() ? "Unknown" : reason->second) + "\r\n";
  for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
  // Content-Length comes from body.size() even when `send` is set.
  head += "Content-Length: " + std::to_string(response.body.size()) + "\r\nConnection: close\r\n\r\n";
  return head;
}

Response Refusal(int status, std::string_view why) {
  Response response;
  response.status = status;
  response.SetContent("zelvo-service: " + std::string(why) + "\n", "text/plain; charset=utf-8");
  // The Allow list matches the methods Checked accepts.
  if (status == 405) response.SetHeader("Allow", "GET, HEAD, POST");
  return response;
}

}  // namespace zelvo::service

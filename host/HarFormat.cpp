#include "HarFormat.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string_view>

#include "Encoding.h"

namespace zelvo::host {
namespace {

using Json = nlohmann::ordered_json;

// Deeper than any HAR goes; a file nested further is refused while it is read.
constexpr int kDepthLimit = 32;

std::string Lowered(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::string Base64(const std::string& bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

std::string FromBase64(std::string text) {
  std::erase_if(text, [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
  if (text.size() % 4 != 0) throw ArchiveError("a body in base64 is not whole");
  std::string bytes(text.size() / 4 * 3, '\0');
  const int length =
      EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                      reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (length < 0) throw ArchiveError("a body in base64 holds other characters");
  // The decoder counts the padding as bytes.
  const std::size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
  bytes.resize(static_cast<std::size_t>(length) - padding);
  return bytes;
}

bool IsUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80         ? 1
                               : (lead >> 5) == 6  ? 2
                               : (lead >> 4) == 14 ? 3
                               : (lead >> 3) == 30 ? 4
                                                   : 0;
    if (length == 0 || at + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return false;
    at += length;
  }
  return true;
}

// The charset a body is in: the media type's, else a meta tag's near the top of a page, else
// none. Only Windows-1251, the service's own, is told apart from UTF-8.
bool InWindows1251(const std::string& mimeType, std::string_view body) {
  std::string declared = Lowered(mimeType);
  if (declared.find("charset=") == std::string::npos) declared = Lowered(body.substr(0, 1024));
  const std::size_t at = declared.find("charset=");
  if (at == std::string::npos) return false;
  std::string_view name = std::string_view(declared).substr(at + 8);
  if (name.starts_with('"') || name.starts_with('\'')) name.remove_prefix(1);
  for (const std::string_view alias : {"windows-1251", "cp1251", "x-cp1251"})
    if (name.starts_with(alias)) return true;
  return false;
}

bool IsTextType(const std::string& mimeType) {
  const std::string type = Lowered(mimeType);
  return type.empty() || type.starts_with("text/") || type.find("xml") != std::string::npos ||
         type.find("json") != std::string::npos || type.find("javascript") != std::string::npos;
}

// A field's text; empty when it is missing or null, as browsers write fields they leave unset.
std::string TextAt(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found == object.end() || found->is_null() ? std::string() : found->get<std::string>();
}

// A field's number; 0 when it is missing or null.
long NumberAt(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return 0;
  // A float out of range would not convert; a status is far smaller anyway.
  if (found->is_number_float() && !(std::abs(found->get<double>()) < 1e9))
    throw ArchiveError(std::string("the field \"") + key + "\" holds a number out of range");
  return found->get<long>();
}

// The body's bytes back from the content, in the charset the page declares.
std::string BodyOf(const Json& content, const std::string& headers) {
  const std::string text = TextAt(content, "text");
  if (TextAt(content, "encoding") == "base64") return FromBase64(text);
  std::string mimeType = TextAt(content, "mimeType");
  if (Lowered(mimeType).find("charset=") == std::string::npos)
    mimeType = HeaderValue(headers, "content-type");
  return InWindows1251(mimeType, text) ? AnsiFromUtf8(text) : text;
}

// HAR holds text as text: a page in Windows-1251 is written in Unicode, as browsers write it, and
// UTF-8 as it is, when it reads back byte for byte; anything else goes in base64.
Json Content(const std::string& body, const std::string& headers) {
  const std::string mimeType = HeaderValue(headers, "content-type");
  Json content = {{"size", body.size()}, {"mimeType", mimeType}};
  if (IsTextType(mimeType) && (InWindows1251(mimeType, body) || IsUtf8(body))) {
    content["text"] = InWindows1251(mimeType, body) ? Utf8FromAnsi(body) : body;
    if (BodyOf(content, headers) == body) return content;
  }
  content["text"] = Base64(body);
  content["encoding"] = "base64";
  return content;
}

// A header block's lines after the first, as HAR's name/value pairs.
Json HeaderList(const std::string& block) {
  Json list = Json::array();
  std::size_t at = block.find('\n');
  while (at != std::string::npos && at + 1 < block.size()) {
    const std::size_t start = at + 1;
    at = block.find('\n', start);
    std::string line = block.substr(start, at == std::string::npos ? std::string::npos : at - start);
    if (line.ends_with('\r')) line.pop_back();
    const std::size_t colon = line.find(':');
    if (line.empty() || colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    list.push_back({{"name", line.substr(0, colon)}, {"value", value}});
  }
  return list;
}

// The first line of a header block: "HTTP/1.1 200 OK", "GET /disk/x.html HTTP/1.1".
std::string FirstLine(const std::string& block) {
  std::string line = block.substr(0, block.find('\n'));
  if (line.ends_with('\r')) line.pop_back();
  return line;
}

// The word of the first line at `index` (0, 1, ...), and with `rest` everything from it on.
std::string WordOf(const std::string& line, std::size_t index, bool rest = false) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < index && at != std::string::npos; ++i) {
    at = line.find(' ', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos) return {};
  return rest ? line.substr(at) : line.substr(at, line.find(' ', at) - at);
}

Json EntryOf(const Exchange& exchange) {
  const std::string statusLine = FirstLine(exchange.responseHeaders);
  Json request = {{"method", exchange.method},
                  {"url", exchange.url},
                  {"httpVersion", WordOf(FirstLine(exchange.requestHeaders), 2)},
                  {"cookies", Json::array()},
                  {"headers", HeaderList(exchange.requestHeaders)},
                  {"queryString", Json::array()},
                  {"headersSize", -1},
                  {"bodySize", exchange.requestBody.size()}};
  if (exchange.method == "POST")
    request["postData"] = {{"mimeType", "application/x-www-form-urlencoded"}, {"text", exchange.requestBody}};
  Json content = exchange.bodyKept
                     ? Content(exchange.body, exchange.responseHeaders)
                     : Json{{"size", exchange.body.size()},
                            {"mimeType", HeaderValue(exchange.responseHeaders, "content-type")}};
  Json response = {{"status", exchange.status},
                   {"statusText", WordOf(statusLine, 2, true)},
                   {"httpVersion", WordOf(statusLine, 0)},
                   {"cookies", Json::array()},
                   {"headers", HeaderList(exchange.responseHeaders)},
                   {"content", content},
                   {"redirectURL", HeaderValue(exchange.responseHeaders, "location")},
                   {"headersSize", -1},
                   {"bodySize", exchange.body.size()}};
  if (!exchange.bodyKept) response["_bodyNotKept"] = true;
  if (!exchange.error.empty()) response["_error"] = exchange.error;
  return {{"startedDateTime", exchange.started},
          {"time", exchange.milliseconds},
          {"request", request},
          {"response", response},
          {"cache", Json::object()},
          {"timings", {{"send", 0}, {"wait", exchange.milliseconds}, {"receive", 0}}}};
}

// The header block that a HAR response stands for; HTTP/2's pseudo-headers are not headers.
std::string HeaderBlock(const Json& response) {
  std::string version = TextAt(response, "httpVersion");
  if (!version.starts_with("HTTP/")) version = "HTTP/1.1";
  std::string block = version + " " + std::to_string(NumberAt(response, "status"));
  if (const std::string text = TextAt(response, "statusText"); !text.empty()) block += " " + text;
  block += "\r\n";
  const auto headers = response.find("headers");
  for (const Json& header : headers == response.end() || headers->is_null() ? Json::array() : *headers) {
    const std::string name = TextAt(header, "name");
    if (name.empty() || name.starts_with(':')) continue;
    block += name + ": " + TextAt(header, "value") + "\r\n";
  }
  return block + "\r\n";
}

Exchange ExchangeOf(const Json& entry) {
  const Json& request = entry.at("request");
  const Json& response = entry.at("response");
  Exchange exchange;
  exchange.method = request.at("method").get<std::string>();
  exchange.url = request.at("url").get<std::string>();
  if (const auto post = request.find("postData"); post != request.end() && post->is_object())
    exchange.requestBody = TextAt(*post, "text");
  exchange.status = NumberAt(response, "status");
  exchange.responseHeaders = HeaderBlock(response);
  exchange.error = TextAt(response, "_error");
  exchange.bodyKept = !response.value("_bodyNotKept", false);
  if (const auto content = response.find("content"); content != response.end() && content->is_object())
    exchange.body = BodyOf(*content, exchange.responseHeaders);
  return exchange;
}

}  // namespace

std::string HeaderValue(const std::string& headers, const std::string& name) {
  const std::string wanted = Lowered(name);
  std::size_t at = 0;
  while (at < headers.size()) {
    std::size_t end = headers.find('\n', at);
    if (end == std::string::npos) end = headers.size();
    std::string_view line(headers.data() + at, end - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.size() > wanted.size() && line[wanted.size()] == ':' &&
        Lowered(line.substr(0, wanted.size())) == wanted) {
      line.remove_prefix(wanted.size() + 1);
      while (line.starts_with(' ') || line.starts_with('\t')) line.remove_prefix(1);
      while (line.ends_with(' ') || line.ends_with('\t')) line.remove_suffix(1);
      return std::string(line);
    }
    at = end + 1;
  }
  return {};
}

std::string HarText(const Archive& archive) {
  Json entries = Json::array();
  for (const Exchange& exchange : archive.exchanges) entries.push_back(EntryOf(exchange));
  Json log = {{"version", "1.2"},
              {"creator", {{"name", "zelvo-host"}, {"version", archive.creatorVersion}}},
              {"entries", entries},
              {"_command", archive.command},
              {"_captchaAnswers", archive.captchaAnswers}};
  if (archive.options) {
    Json options = Json::object();
    for (const RecordedOption& option : *archive.options) options[option.section][option.name] = option.value;
    log["_options"] = options;
  }
  // Bytes of a header or a post that are not UTF-8 cannot stand in JSON text as they are.
  return Json{{"log", log}}.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

Archive ReadHar(const std::string& text) {
  Json har;
  try {
    har = Json::parse(text, [](int depth, Json::parse_event_t, Json&) {
      if (depth > kDepthLimit) throw ArchiveError("it is nested deeper than an HTTP archive goes");
      return true;
    });
    const Json& log = har.at("log");
    Archive archive;
    for (const Json& entry : log.at("entries")) archive.exchanges.push_back(ExchangeOf(entry));
    for (const Json& answer : log.value("_captchaAnswers", Json::array()))
      archive.captchaAnswers.push_back(answer.get<std::string>());
    if (const auto options = log.find("_options"); options != log.end()) {
      archive.options.emplace();
      for (const auto& [section, names] : options->items())
        for (const auto& [name, value] : names.items())
          archive.options->push_back({section, name, value.get<std::string>()});
    }
    for (const Json& word : log.value("_command", Json::array()))
      archive.command.push_back(word.get<std::string>());
    return archive;
  } catch (const Json::exception& error) {
    // nlohmann's own words name the place: "[json.exception.type_error.302] type must be string".
    std::string what = error.what();
    if (const std::size_t bracket = what.find("] "); bracket != std::string::npos) what.erase(0, bracket + 2);
    throw ArchiveError("it is not an HTTP archive this host can read: " + what);
  }
}

}  // namespace zelvo::host

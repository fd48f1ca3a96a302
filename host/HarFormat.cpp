#include "HarFormat.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "Encoding.h"
#include "Headers.h"
#include "Text.h"

namespace zelvo::host {
namespace {

// What is written keeps its fields in the order HAR gives them. What is read is looked up by name:
// nlohmann's ordered objects search their members one by one as they are parsed, so that one
// object of many members would take time that grows with their square.
using Json = nlohmann::ordered_json;
using ReadJson = nlohmann::json;

// Deeper than any HAR goes, and more values than a job's exchanges hold: a file past either is
// refused before it is parsed.
constexpr int kDepthLimit = 32;
constexpr std::size_t kValueLimit = 1'000'000;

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
  // OpenSSL's decoder does not check where the padding stands: the text is checked first.
  const std::size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
  const bool letters =
      std::all_of(text.begin(), text.end() - static_cast<std::ptrdiff_t>(padding),
                  [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/'; });
  if (text.size() % 4 != 0 || !letters) throw ArchiveError("a body in base64 is not well formed");
  std::string bytes(text.size() / 4 * 3, '\0');
  const int length =
      EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                      reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (length < 0) throw ArchiveError("a body in base64 is not well formed");
  // The decoder counts the padding as bytes.
  bytes.resize(static_cast<std::size_t>(length) - padding);
  return bytes;
}

// The charset a body is in: the media type's, else a meta tag's near the top of a page; empty when
// neither says.
std::string CharsetOf(const std::string& mimeType, std::string_view body) {
  std::string declared = Lower(mimeType);
  if (declared.find("charset=") == std::string::npos) declared = Lower(std::string(body.substr(0, 1024)));
  const std::size_t at = declared.find("charset=");
  if (at == std::string::npos) return {};
  std::string_view name = std::string_view(declared).substr(at + 8);
  if (name.starts_with('"') || name.starts_with('\'')) name.remove_prefix(1);
  return std::string(name.substr(0, name.find_first_of("\"'; \t\r\n>/")));
}

// Whether the body is in Windows-1251, the service's own charset; UTF-8 and plain ASCII are taken
// as they are, and a charset this host does not convert is refused rather than read wrong.
bool InWindows1251(const std::string& mimeType, std::string_view body) {
  const std::string charset = CharsetOf(mimeType, body);
  if (charset == "windows-1251" || charset == "cp1251" || charset == "x-cp1251") return true;
  if (charset.empty() || charset == "utf-8" || charset == "utf8" || charset == "us-ascii") return false;
  throw ArchiveError("a body is in the charset \"" + charset + "\", which this host does not read");
}

bool IsTextType(const std::string& mimeType) {
  const std::string type = Lower(mimeType);
  return type.empty() || type.starts_with("text/") || type.find("xml") != std::string::npos ||
         type.find("json") != std::string::npos || type.find("javascript") != std::string::npos;
}

// A field's text; empty when it is missing or null, as browsers write fields they leave unset.
std::string TextAt(const ReadJson& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return {};
  if (!found->is_string()) throw ArchiveError(std::string("the field \"") + key + "\" is not a text");
  return found->get<std::string>();
}

// A field's list; empty when it is missing or null.
const ReadJson& ListAt(const ReadJson& object, const char* key) {
  static const ReadJson kNone = ReadJson::array();
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return kNone;
  if (!found->is_array()) throw ArchiveError(std::string("the field \"") + key + "\" is not a list");
  return *found;
}

// A field's list of texts; empty when it is missing or null.
std::vector<std::string> TextsAt(const ReadJson& object, const char* key) {
  std::vector<std::string> texts;
  for (const ReadJson& text : ListAt(object, key)) {
    if (!text.is_string())
      throw ArchiveError(std::string("the field \"") + key + "\" holds what is not a text");
    texts.push_back(text.get<std::string>());
  }
  return texts;
}

// A field's object, which must be there.
const ReadJson& ObjectAt(const ReadJson& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_object())
    throw ArchiveError(std::string("the field \"") + key + "\" is missing or not an object");
  return *found;
}

// A response's status: a three-digit code, or 0 for a request that got no response.
long StatusAt(const ReadJson& response) {
  const auto found = response.find("status");
  if (found == response.end() || found->is_null()) return 0;
  const bool whole = found->is_number_integer() || found->is_number_unsigned();
  const long status =
      whole && found->get<long long>() >= 0 && found->get<long long>() <= 999 ? found->get<long>() : -1;
  if (status != 0 && (status < 100 || status > 999))
    throw ArchiveError("the field \"status\" is not a three-digit code, nor 0 for no response");
  return status;
}

// A text of the header block: a line feed or a NUL in it would make headers of its own. A CR alone
// in a value, as a server may send it, stays: the block is read line by line at its line feeds.
std::string HeaderText(std::string text, bool name) {
  if (text.find_first_of(name ? std::string_view("\r\n\0:", 4) : std::string_view("\n\0", 2)) !=
      std::string::npos)
    throw ArchiveError(std::string("a header ") + (name ? "name" : "value") + " holds " +
                       (name ? "a line break, a NUL or a colon" : "a line break or a NUL"));
  return text;
}

// The body's bytes back from the content, in the charset the page declares.
std::string BodyOf(const ReadJson& content, const std::string& headers) {
  const std::string text = TextAt(content, "text");
  // No text is no body, whatever charset it would have been in (one not kept is written so).
  if (text.empty()) return text;
  if (TextAt(content, "encoding") == "base64") return FromBase64(text);
  std::string mimeType = TextAt(content, "mimeType");
  if (Lower(mimeType).find("charset=") == std::string::npos) mimeType = HeaderValue(headers, "content-type");
  return InWindows1251(mimeType, text) ? AnsiFromUtf8(text) : text;
}

// HAR holds text as text: a page in Windows-1251 is written in Unicode, as browsers write it, and
// UTF-8 as it is, when it reads back byte for byte; anything else goes in base64.
Json Content(const std::string& body, const std::string& headers) {
  const std::string mimeType = HeaderValue(headers, "content-type");
  Json content = {{"size", body.size()}, {"mimeType", mimeType}};
  try {
    const bool windows1251 = IsTextType(mimeType) && InWindows1251(mimeType, body);
    if (windows1251 || (IsTextType(mimeType) && hostkit::IsUtf8(body))) {
      content["text"] = windows1251 ? Utf8FromAnsi(body) : body;
      if (BodyOf(content, headers) == body) return content;
    }
  } catch (const ArchiveError&) {
    // A charset this host does not read: the bytes go as they are.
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
    Json header = {{"name", line.substr(0, colon)}, {"value", value}};
    // JSON text holds only UTF-8: other bytes (a Location in Windows-1251, say) ride beside it.
    if (!hostkit::IsUtf8(value)) header["_bytes"] = Base64(value);
    list.push_back(header);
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
  const std::size_t size =
      exchange.bodyKept ? exchange.body.size() : std::max(exchange.wholeSize, exchange.body.size());
  Json content =
      exchange.bodyKept
          ? Content(exchange.body, exchange.responseHeaders)
          : Json{{"size", size}, {"mimeType", HeaderValue(exchange.responseHeaders, "content-type")}};
  // A body kept in part keeps its first bytes as they were.
  if (!exchange.bodyKept && !exchange.body.empty()) {
    content["text"] = Base64(exchange.body);
    content["encoding"] = "base64";
  }
  Json response = {{"status", exchange.status},
                   {"statusText", WordOf(statusLine, 2, true)},
                   {"httpVersion", WordOf(statusLine, 0)},
                   {"cookies", Json::array()},
                   {"headers", HeaderList(exchange.responseHeaders)},
                   {"content", content},
                   {"redirectURL", HeaderValue(exchange.responseHeaders, "location")},
                   {"headersSize", -1},
                   {"bodySize", size}};
  if (!exchange.bodyKept) response["_bodyNotKept"] = true;
  if (!exchange.error.empty()) response["_error"] = exchange.error;
  return {{"startedDateTime", exchange.started},
          {"time", exchange.milliseconds},
          {"request", request},
          {"response", response},
          {"cache", Json::object()},
          {"timings", {{"send", 0}, {"wait", exchange.milliseconds}, {"receive", 0}}}};
}

// The HTTP version a HAR request or response gives, or HTTP/1.1 when it gives none that reads.
std::string VersionOf(const ReadJson& message) {
  std::string version = HeaderText(TextAt(message, "httpVersion"), false);
  if (!version.starts_with("HTTP/") || version.find(' ') != std::string::npos) version = "HTTP/1.1";
  return version;
}

// The header lines of a HAR request or response, and the blank line that ends them; HTTP/2's
// pseudo-headers are not headers.
std::string HeaderLines(const ReadJson& message) {
  std::string block;
  for (const ReadJson& header : ListAt(message, "headers")) {
    if (!header.is_object()) throw ArchiveError("a header is not an object");
    const std::string name = TextAt(header, "name");
    if (name.empty() || name.starts_with(':')) continue;
    const std::string bytes = TextAt(header, "_bytes");
    const std::string value = bytes.empty() ? TextAt(header, "value") : FromBase64(bytes);
    block += HeaderText(name, true) + ": " + HeaderText(value, false) + "\r\n";
  }
  return block + "\r\n";
}

// The header block that a HAR response stands for.
std::string HeaderBlock(const ReadJson& response, long status) {
  std::string block = VersionOf(response) + " " + std::to_string(status);
  if (const std::string text = HeaderText(TextAt(response, "statusText"), false); !text.empty())
    block += " " + text;
  return block + "\r\n" + HeaderLines(response);
}

// The header block that a HAR request stands for, as it was sent: its request line names the
// address's path. Nothing is answered by it, so that it is written back: headers that cannot
// stand in a block leave it empty rather than refuse the archive.
std::string RequestBlock(const ReadJson& request, const std::string& method, const std::string& url) {
  const std::size_t host = url.find("://");
  const std::size_t path = host == std::string::npos ? std::string::npos : url.find('/', host + 3);
  const std::string target = path == std::string::npos ? "/" : url.substr(path);
  try {
    return HeaderText(method, false) + " " + HeaderText(target, false) + " " + VersionOf(request) + "\r\n" +
           HeaderLines(request);
  } catch (const ArchiveError&) {
    return {};
  }
}

Exchange ExchangeOf(const ReadJson& entry) {
  if (!entry.is_object()) throw ArchiveError("it is not an object");
  const ReadJson& request = ObjectAt(entry, "request");
  const ReadJson& response = ObjectAt(entry, "response");
  Exchange exchange;
  exchange.method = TextAt(request, "method");
  exchange.url = TextAt(request, "url");
  if (exchange.method.empty() || exchange.url.empty())
    throw ArchiveError("its request has no method or no url");
  exchange.requestHeaders = RequestBlock(request, exchange.method, exchange.url);
  if (const auto post = request.find("postData"); post != request.end() && !post->is_null())
    exchange.requestBody = TextAt(ObjectAt(request, "postData"), "text");
  exchange.status = StatusAt(response);
  exchange.responseHeaders = HeaderBlock(response, exchange.status);
  exchange.error = TextAt(response, "_error");
  const auto notKept = response.find("_bodyNotKept");
  exchange.bodyKept = notKept == response.end() || !notKept->is_boolean() || !notKept->get<bool>();
  if (const auto content = response.find("content"); content != response.end() && !content->is_null()) {
    const ReadJson& kept = ObjectAt(response, "content");
    exchange.body = BodyOf(kept, exchange.responseHeaders);
    exchange.mediaType = TextAt(kept, "mimeType");
    // A browser keeps a body it did not save as its size alone: that body is not held.
    const auto size = kept.find("size");
    if (TextAt(kept, "text").empty() && size != kept.end() && size->is_number() && size->get<double>() != 0)
      exchange.bodyKept = false;
    // The size of a body not kept whole is told, never used: any number below 2^53 reads.
    if (!exchange.bodyKept && size != kept.end() && size->is_number_unsigned() &&
        size->get<std::uint64_t>() < (std::uint64_t{1} << 53))
      exchange.wholeSize = static_cast<std::size_t>(size->get<std::uint64_t>());
  }
  return exchange;
}

// The nesting of a JSON text, from its brackets outside strings: checked before it is parsed, so
// that the parse itself needs no callback (which makes nlohmann's parser quadratic); and the
// number of its values, which bounds the memory the parse takes.
void CheckShape(const std::string& text) {
  int depth = 0;
  std::size_t values = 0;
  bool inString = false;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (inString) {
      if (c == '\\')
        ++at;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
      ++values;
    } else if (c == '[' || c == '{') {
      if (++depth > kDepthLimit) throw ArchiveError("it is nested deeper than an HTTP archive goes");
      ++values;
    } else if (c == ']' || c == '}') {
      --depth;
    } else if (c == ',') {
      ++values;
    }
    if (values > kValueLimit) throw ArchiveError("it holds more values than an HTTP archive of a job does");
  }
}

}  // namespace

HarFrame FrameOf(const Archive& archive, std::size_t entries) {
  Json log = {{"version", "1.2"},
              {"creator", {{"name", "zelvo-host"}, {"version", archive.creatorVersion}}},
              {"entries", Json::array()},
              {"_command", archive.command},
              {"_captchaAnswers", archive.captchaAnswers}};
  if (archive.options) {
    Json options = Json::object();
    for (const RecordedOption& option : *archive.options) options[option.section][option.name] = option.value;
    log["_options"] = options;
  }
  // Bytes of a header or a post that are not UTF-8 cannot stand in JSON text as they are.
  const std::string text = Json{{"log", log}}.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
  // The first such text is the list's own: only "version" and "creator" come before it, and a
  // quotation mark inside a text is escaped.
  const std::string empty = "\"entries\": []";
  const std::size_t list = text.find(empty) + empty.size() - 1;
  HarFrame frame{text.substr(0, list), text.substr(list)};
  // A list that holds entries closes on a line of its own, two levels in.
  if (entries > 0) frame.tail.insert(0, "\n    ");
  return frame;
}

std::string EntryText(const Exchange& exchange, std::size_t before) {
  const std::string text = EntryOf(exchange).dump(2, ' ', false, Json::error_handler_t::replace);
  // Three levels in ("log", "entries", the list): six blanks more on each line.
  const std::string indent = "\n      ";
  std::string entry = before > 0 ? "," + indent : indent;
  entry.reserve(entry.size() + text.size() +
                6 * static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
  for (const char c : text)
    if (c == '\n')
      entry += indent;
    else
      entry += c;
  return entry;
}

std::string HarText(const Archive& archive) {
  const HarFrame frame = FrameOf(archive, archive.exchanges.size());
  std::string text = frame.head;
  for (std::size_t i = 0; i < archive.exchanges.size(); ++i) text += EntryText(archive.exchanges[i], i);
  return text + frame.tail;
}

Archive ReadHar(const std::string& text) {
  CheckShape(text);
  ReadJson har;
  try {
    har = ReadJson::parse(text);
  } catch (const ReadJson::exception& error) {
    // nlohmann's own words name the place: "parse error at line 1, column 2: ...".
    std::string what = error.what();
    if (const std::size_t bracket = what.find("] "); bracket != std::string::npos) what.erase(0, bracket + 2);
    throw ArchiveError("it is not an HTTP archive that zelvo-host reads: " + what);
  }
  if (!har.is_object()) throw ArchiveError("it is not an HTTP archive that zelvo-host reads: no \"log\"");
  const ReadJson& log = ObjectAt(har, "log");
  Archive archive;
  const auto entries = log.find("entries");
  if (entries == log.end() || !entries->is_array())
    throw ArchiveError(
        "it is not an HTTP archive that zelvo-host reads: \"entries\" is missing or not a list");
  for (const ReadJson& entry : *entries) {
    const std::string where = "entry " + std::to_string(archive.exchanges.size() + 1) + ": ";
    try {
      archive.exchanges.push_back(ExchangeOf(entry));
    } catch (const ArchiveError& error) {
      throw ArchiveError(where + error.what());
    } catch (const ReadJson::exception& error) {
      throw ArchiveError(where + error.what());
    }
  }
  archive.captchaAnswers = TextsAt(log, "_captchaAnswers");
  if (const auto options = log.find("_options"); options != log.end() && !options->is_null()) {
    if (!options->is_object()) throw ArchiveError("the field \"_options\" is not an object");
    archive.options.emplace();
    for (const auto& [section, names] : options->items()) {
      if (!names.is_object()) throw ArchiveError("an options section is not an object");
      for (const auto& [name, value] : names.items()) {
        if (!value.is_string()) throw ArchiveError("an option's value is not a text");
        // The plug-in reads options in Windows-1251, as texts that end at a NUL: anything else would
        // reach it changed.
        const std::string chosen = value.get<std::string>();
        for (const std::string& part : {section, name, chosen})
          if (part.find('\0') != std::string::npos || Utf8FromAnsi(AnsiFromUtf8(part)) != part)
            throw ArchiveError("the option " + section + "/" + name +
                               " holds a NUL or a letter that Windows-1251 lacks");
        archive.options->push_back({section, name, chosen});
      }
    }
  }
  archive.command = TextsAt(log, "_command");
  return archive;
}

}  // namespace zelvo::host

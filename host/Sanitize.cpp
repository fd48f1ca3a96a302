#include "Sanitize.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "Failure.h"
#include "Files.h"
#include "HarFormat.h"
#include "Headers.h"
#include "JobLink.h"
#include "Text.h"

namespace zelvo::host {
namespace {

// A download keeps this much of its start: enough to tell what kind of file came.
constexpr std::size_t kDownloadHead = 1024;

// The headers that carry a session or a login, as browsers leave them out of the archives they
// export.
bool IsPrivateHeader(std::string_view name) {
  const std::string lower = Lower(std::string(name));
  return lower == "cookie" || lower == "set-cookie" || lower == "authorization" ||
         lower == "proxy-authorization";
}

// The header block without its private headers; the names of those it dropped, in `dropped`.
std::string WithoutPrivateHeaders(const std::string& block, std::vector<std::string>& dropped) {
  std::string kept;
  std::size_t start = 0;
  while (start < block.size()) {
    const std::size_t end = std::min(block.find('\n', start), block.size() - 1);
    const std::string_view line = std::string_view(block).substr(start, end + 1 - start);
    const std::size_t colon = line.find(':');
    // The first line (the request or status line) has no colon before its first blank.
    if (start != 0 && colon != std::string_view::npos && IsPrivateHeader(line.substr(0, colon)))
      dropped.emplace_back(line.substr(0, colon));
    else
      kept += line;
    start = end + 1;
  }
  return kept;
}

// The link with its password (all that stands before "@" in its host part) replaced; true when
// it held one.
bool RemovePassword(std::string& link) {
  const std::size_t scheme = link.find("://");
  if (scheme == std::string::npos) return false;
  const std::size_t start = scheme + 3;
  const std::size_t end = std::min(link.find_first_of("/?#", start), link.size());
  const std::size_t at = link.rfind('@', end);
  if (at == std::string::npos || at < start || link.substr(start, at - start) == kRemovedValue) return false;
  link.replace(start, at - start, kRemovedValue);
  return true;
}

// The form body with the value of each field named in `names` replaced; the names it replaced.
std::vector<std::string> RemoveFields(std::string& body, const std::vector<std::string_view>& names) {
  std::vector<std::string> removed;
  std::string out;
  std::size_t start = 0;
  while (start <= body.size()) {
    const std::size_t end = std::min(body.find('&', start), body.size());
    std::string field = body.substr(start, end - start);
    const std::size_t eq = field.find('=');
    const std::string name = field.substr(0, eq);
    // The service reads a field's name in any case and escaped, as a server may.
    const std::string read = Lower(PercentDecoded(name));
    for (const std::string_view secret : names)
      if (eq != std::string::npos && read == secret && field.substr(eq + 1) != kRemovedValue) {
        field = name + "=" + std::string(kRemovedValue);
        removed.push_back(name);
      }
    out += (start == 0 ? "" : "&") + field;
    start = end + 1;
  }
  body = std::move(out);
  return removed;
}

// The address's query (after "?", before "#") with those fields' values replaced, as a form body.
std::vector<std::string> RemoveQueryFields(std::string& address, const std::vector<std::string_view>& names) {
  const std::size_t query = address.find('?');
  if (query == std::string::npos) return {};
  const std::size_t fragment = std::min(address.find('#', query), address.size());
  std::string fields = address.substr(query + 1, fragment - query - 1);
  std::vector<std::string> removed = RemoveFields(fields, names);
  if (!removed.empty()) address = address.substr(0, query + 1) + fields + address.substr(fragment);
  return removed;
}

// A file downloaded, not a page or a picture that the plug-in reads: by the type the headers
// give, else the one the archive keeps with the body; a body of no known type is a file when it
// holds a NUL byte, as no page does.
bool IsDownload(const Exchange& exchange) {
  std::string type = Lower(HeaderValue(exchange.responseHeaders, "content-type"));
  if (type.empty()) type = Lower(exchange.mediaType);
  if (exchange.method != "GET" || !exchange.bodyKept || exchange.body.size() <= kDownloadHead) return false;
  if (type.empty()) return exchange.body.find('\0') != std::string::npos;
  return !type.starts_with("text/") && !type.starts_with("image/") && type.find("html") == std::string::npos;
}

std::string EntryName(std::size_t index, const Exchange& exchange) {
  return "entry " + std::to_string(index + 1) + " (" + exchange.method + " " + Cut(exchange.url, 200) + ")";
}

}  // namespace

std::vector<std::string> SanitizeArchive(const std::string& in, const std::string& out) {
  // Refused before anything is read: the copy must never take the original's place.
  struct stat target {};
  struct stat source {};
  if (::stat(out.c_str(), &target) == 0) {
    if (!S_ISREG(target.st_mode))
      throw Failure(kUsage,
                    "cannot write " + out + ": it is " + FileKind(target.st_mode & S_IFMT) + ", not a file");
    if (::stat(in.c_str(), &source) == 0 && source.st_dev == target.st_dev && source.st_ino == target.st_ino)
      throw Failure(kUsage, "cannot write " + out + ": it is the archive being sanitized; name another file");
  }
  const BoundedRead read = ReadRegularFile(in, kArchiveLimit);
  if (read.outcome != BoundedRead::kRead)
    throw Failure(kUsage, "cannot sanitize " + in + ": " + WhyNotRead(read, kArchiveLimit));
  Archive archive;
  try {
    archive = ReadHar(read.bytes);
  } catch (const ArchiveError& error) {
    throw Failure(kUsage, "cannot sanitize " + in + ": " + error.what());
  }

  std::vector<std::string> removed;
  for (std::size_t i = 1; i < archive.command.size(); ++i)
    if (RemovePassword(archive.command[i]))
      removed.push_back("the password in the command's link " + Cut(archive.command[i], 200));
  for (std::string& answer : archive.captchaAnswers)
    if (answer != kRemovedValue) {
      answer = kRemovedValue;
      removed.push_back("a captcha answer, of those the recording gives when the plug-in asks");
    }
  for (std::size_t i = 0; i < archive.exchanges.size(); ++i) {
    Exchange& exchange = archive.exchanges[i];
    // The address is cleaned first: the lines below name it, and must not show what it held.
    const bool password = RemovePassword(exchange.url);
    const std::vector<std::string> inQuery = RemoveQueryFields(exchange.url, {"passwd", "rep"});
    const std::string entry = EntryName(i, exchange);
    if (password) removed.push_back("a password in the address of " + entry);
    for (const std::string& field : inQuery)
      removed.push_back("the field " + field + " in the address of " + entry);
    for (const std::string& field : RemoveFields(exchange.requestBody, {"passwd", "rep"}))
      removed.push_back((field == "rep" ? "the captcha answer (rep) in the post of "
                                        : "the password (passwd) in the post of ") +
                        entry);
    std::vector<std::string> headers;
    exchange.requestHeaders = WithoutPrivateHeaders(exchange.requestHeaders, headers);
    exchange.responseHeaders = WithoutPrivateHeaders(exchange.responseHeaders, headers);
    for (const std::string& header : headers) removed.push_back("the header " + header + " of " + entry);
    if (IsDownload(exchange)) {
      removed.push_back("the downloaded file of " + entry + " but its first " +
                        std::to_string(kDownloadHead) + " bytes and its size, " +
                        std::to_string(exchange.body.size()) + " bytes");
      exchange.wholeSize = exchange.body.size();
      exchange.body.resize(kDownloadHead);
      exchange.bodyKept = false;
    }
  }
  // A copy for other eyes, still: the recording's own care applies.
  if (!WriteWholeFile(out, HarText(archive), S_IRUSR | S_IWUSR))
    throw Failure(kNotSaved, "cannot write " + out + ": " + std::strerror(errno));
  return removed;
}

}  // namespace zelvo::host

#include "Http.h"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string_view>

#include "Files.h"
#include "Messages.h"
#include "ServiceHosts.h"

namespace zelvo::host {
namespace {

CURL* g_curl = nullptr;
curl_slist* g_connectTo = nullptr;
HttpSettings g_settings;
std::string g_location;
bool g_networkFailed = false;

// What the transfer callbacks need: where the body goes, and why a transfer was stopped.
struct Transfer {
  HttpReply* reply = nullptr;
  int fd = -1;  // a download's file, or -1 for a page held in memory
  bool tooLarge = false;
  int writeError = 0;  // errno of a failed write into the file
  bool showProgress = false;
  std::chrono::steady_clock::time_point started, shown;
  bool progressShown = false;
};

std::size_t TakeBody(char* data, std::size_t size, std::size_t count, void* out) {
  auto* transfer = static_cast<Transfer*>(out);
  const std::size_t n = size * count;
  if (transfer->fd < 0) {
    if (transfer->reply->body.size() + n > kPageLimit) {
      transfer->tooLarge = true;
      return 0;  // stops the transfer
    }
    transfer->reply->body.append(data, n);
    return n;
  }
  if (!WriteAll(transfer->fd, data, n)) {
    transfer->writeError = errno;
    return 0;
  }
  return n;
}

std::size_t TakeHeader(char* data, std::size_t size, std::size_t count, void* out) {
  HttpReply* reply = static_cast<Transfer*>(out)->reply;
  const std::string_view line(data, size * count);
  // A new status line starts the headers of a new response.
  if (line.starts_with("HTTP/")) reply->headers.clear();
  reply->headers.append(line);
  return size * count;
}

std::string Amount(double bytes) {
  char text[32];
  if (bytes < 1024 * 1024)
    std::snprintf(text, sizeof text, "%.0f KiB", bytes / 1024);
  else
    std::snprintf(text, sizeof text, "%.1f MiB", bytes / (1024 * 1024));
  return text;
}

// "12.5 MiB of 40.0 MiB, 3.1 MiB/s, 9 s left", on one line that each update overwrites.
int ShowProgress(void* data, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(data);
  const auto at = std::chrono::steady_clock::now();
  if (!transfer->showProgress || at - transfer->shown < std::chrono::milliseconds(250) || now == 0) return 0;
  transfer->shown = at;
  const double seconds = std::chrono::duration<double>(at - transfer->started).count();
  const double rate = seconds > 0 ? static_cast<double>(now) / seconds : 0;
  std::string line = Amount(static_cast<double>(now));
  if (total > 0) line += " of " + Amount(static_cast<double>(total));
  line += ", " + Amount(rate) + "/s";
  if (total > 0 && rate > 0)
    line += ", " +
            std::to_string(static_cast<long long>(std::ceil(static_cast<double>(total - now) / rate))) +
            " s left";
  std::cerr << "\r" << line << "\x1b[K" << std::flush;
  transfer->progressShown = true;
  return 0;
}

std::string LocationIn(const std::string& headers) {
  std::size_t at = 0;
  while (at < headers.size()) {
    std::size_t end = headers.find('\n', at);
    if (end == std::string::npos) end = headers.size();
    std::string_view line(headers.data() + at, end - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.size() > 9 && Lower(std::string(line.substr(0, 9))) == "location:") {
      line.remove_prefix(9);
      while (line.starts_with(' ')) line.remove_prefix(1);
      return std::string(line);
    }
    at = end + 1;
  }
  return {};
}

// The scheme and host of an address (lower case), as libcurl reads it; empty when it has none. A
// blank is allowed: a password that a user typed into a link may hold one.
std::pair<std::string, std::string> SchemeAndHost(const std::string& address) {
  std::pair<std::string, std::string> parts;
  CURLU* url = curl_url();
  if (curl_url_set(url, CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE) ==
      CURLUE_OK) {
    char* part = nullptr;
    if (curl_url_get(url, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) parts.first = Lower(part);
    curl_free(part);
    part = nullptr;
    if (curl_url_get(url, CURLUPART_HOST, &part, 0) == CURLUE_OK) parts.second = Lower(part);
    curl_free(part);
  }
  curl_url_cleanup(url);
  return parts;
}

enum class Method { Get, Post, Head };

const char* Verb(Method method) {
  return method == Method::Get ? "GET" : method == Method::Post ? "POST" : "HEAD";
}

bool IsWeb(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

// The site and the legacy name come first among the service's hosts; the mirrors after them.
bool IsServiceHost(const std::string& host, bool mirrors) {
  const std::vector<std::string> names = ServiceHostNames();
  const std::size_t count = mirrors ? names.size() : 2;
  for (std::size_t i = 0; i < count; ++i)
    if (Lower(names[i]) == host) return true;
  return false;
}

// Why the address may not be fetched, or empty.
std::string Refusal(const std::string& address) {
  const auto [scheme, host] = SchemeAndHost(address);
  if (!IsWeb(scheme)) return "only http and https addresses are fetched";
  if (!g_settings.serviceAt.empty() && !IsServiceHost(host, true))
    return "with --service-at, only the service's hosts are reached";
  return {};
}

std::string Failed(Method method, const std::string& address, const std::string& why) {
  return std::string(Verb(method)) + " " + address + ": " + why;
}

// The line that says why the request failed, or empty when a whole response came.
std::string Perform(Method method, const std::string& address, const std::string& body, Transfer& transfer) {
  g_location.clear();
  if (const std::string refusal = Refusal(address); !refusal.empty())
    return "refused " + Failed(method, address, refusal);
  if (!g_curl) return Failed(method, address, "no session");
  curl_easy_setopt(g_curl, CURLOPT_URL, address.c_str());
  // HTTPGET also clears NOBODY, so NOBODY is set after it; a post clears it itself.
  if (method == Method::Post) {
    curl_easy_setopt(g_curl, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(g_curl, CURLOPT_POST, 1L);
    curl_easy_setopt(g_curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(g_curl, CURLOPT_COPYPOSTFIELDS, body.c_str());
  } else {
    curl_easy_setopt(g_curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(g_curl, CURLOPT_NOBODY, method == Method::Head ? 1L : 0L);
  }
  // A page is held in memory: one that says it is too large is refused before it comes.
  curl_easy_setopt(g_curl, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(transfer.fd < 0 ? kPageLimit : 0));
  curl_easy_setopt(g_curl, CURLOPT_WRITEFUNCTION, &TakeBody);
  curl_easy_setopt(g_curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(g_curl, CURLOPT_HEADERFUNCTION, &TakeHeader);
  curl_easy_setopt(g_curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(g_curl, CURLOPT_NOPROGRESS, transfer.showProgress ? 0L : 1L);
  curl_easy_setopt(g_curl, CURLOPT_XFERINFOFUNCTION, &ShowProgress);
  curl_easy_setopt(g_curl, CURLOPT_XFERINFODATA, &transfer);
  transfer.started = transfer.shown = std::chrono::steady_clock::now();
  const CURLcode code = curl_easy_perform(g_curl);
  if (transfer.progressShown) std::cerr << "\n";
  curl_easy_getinfo(g_curl, CURLINFO_RESPONSE_CODE, &transfer.reply->status);
  if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
    return Failed(method, address, "the reply is larger than 256 MiB; dropped");
  if (transfer.writeError)
    return Failed(method, address,
                  std::string("cannot write the file: ") + std::strerror(transfer.writeError));
  if (code != CURLE_OK) {
    g_networkFailed = true;
    return Failed(method, address, curl_easy_strerror(code));
  }
  g_location = LocationIn(transfer.reply->headers);
  return {};
}

HttpReply Request(Method method, const std::string& address, const std::string& body) {
  HttpReply reply;
  Transfer transfer;
  transfer.reply = &reply;
  const std::string failure = Perform(method, address, body, transfer);
  reply.delivered = failure.empty();
  // An error status is worth a line; its body still goes to the plug-in.
  if (!reply.delivered)
    Say(failure);
  else if (reply.status >= 400)
    Say(Failed(method, address, "HTTP " + std::to_string(reply.status)));
  // A body cut short is not handed on as if it were the page.
  if (!reply.delivered) reply.body.clear();
  return reply;
}

}  // namespace

void StartSession(const HttpSettings& settings) {
  EndSession();
  g_settings = settings;
  g_curl = curl_easy_init();
  curl_easy_setopt(g_curl, CURLOPT_COOKIEFILE, "");  // the cookie engine, in memory only
  curl_easy_setopt(g_curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(g_curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(g_curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // The timeout bounds the connection and any stall, not the whole transfer: a slow download
  // that keeps moving completes.
  const long seconds = std::max(1L, static_cast<long>(std::ceil(settings.timeoutSeconds)));
  curl_easy_setopt(g_curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.timeoutSeconds * 1000));
  curl_easy_setopt(g_curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(g_curl, CURLOPT_LOW_SPEED_TIME, seconds);
  curl_easy_setopt(g_curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(g_curl, CURLOPT_USERAGENT, "zelvo-host/1.0");
  if (!settings.serviceAt.empty()) {
    for (const std::string& name : ServiceHostNames())
      for (const char* port : {"80", "443"})
        g_connectTo = curl_slist_append(g_connectTo, (name + ":" + port + ":" + settings.serviceAt).c_str());
    curl_easy_setopt(g_curl, CURLOPT_CONNECT_TO, g_connectTo);
  }
}

void EndSession() {
  if (g_curl) curl_easy_cleanup(g_curl);
  g_curl = nullptr;
  curl_slist_free_all(g_connectTo);
  g_connectTo = nullptr;
  g_location.clear();
  g_networkFailed = false;
}

HttpReply Get(const std::string& address) { return Request(Method::Get, address, {}); }
HttpReply Post(const std::string& address, const std::string& lines) {
  return Request(Method::Post, address, FormBody(lines));
}
HttpReply Head(const std::string& address) { return Request(Method::Head, address, {}); }

std::string DownloadInto(const std::string& address, int fd) {
  HttpReply reply;
  Transfer transfer;
  transfer.reply = &reply;
  transfer.fd = fd;
  transfer.showProgress = ::isatty(STDERR_FILENO) != 0;
  if (std::string failure = Perform(Method::Get, address, {}, transfer); !failure.empty()) return failure;
  if (reply.status >= 400) return Failed(Method::Get, address, "HTTP " + std::to_string(reply.status));
  if (reply.status != 200)
    return Failed(Method::Get, address, "HTTP " + std::to_string(reply.status) + " instead of the file");
  return {};
}

const std::string& LastLocation() { return g_location; }
bool NetworkFailed() { return g_networkFailed; }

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

bool OnServiceHosts(const std::string& address, bool mirrors) {
  const auto [scheme, host] = SchemeAndHost(address);
  return IsWeb(scheme) && IsServiceHost(host, mirrors);
}

}  // namespace zelvo::host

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

#include "AddressPolicy.h"
#include "FormBody.h"
#include "HttpTransfer.h"
#include "Messages.h"
#include "ServiceHosts.h"
#include "Session.h"

namespace zelvo::host {
namespace {

HttpState& State() { return TheSession().http; }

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

enum class Method { Get, Post, Head };

const char* Verb(Method method) {
  return method == Method::Get ? "GET" : method == Method::Post ? "POST" : "HEAD";
}

// Why the address may not be fetched, or empty.
std::string Refusal(const std::string& address) {
  if (!IsWebAddress(address)) return "only http and https addresses are fetched";
  if (!State().settings.serviceAt.empty() && !OnServiceHosts(address, true))
    return "with --service-at, only the service's hosts are reached";
  return {};
}

std::string Failed(Method method, const std::string& address, const std::string& why) {
  return std::string(Verb(method)) + " " + address + ": " + why;
}

// The line that says why the request failed, or empty when a whole response came.
std::string Perform(Method method, const std::string& address, const std::string& body, Transfer& transfer) {
  State().location.clear();
  if (const std::string refusal = Refusal(address); !refusal.empty())
    return "refused " + Failed(method, address, refusal);
  if (!State().curl) return Failed(method, address, "no session");
  curl_easy_setopt(State().curl, CURLOPT_URL, address.c_str());
  // HTTPGET also clears NOBODY, so NOBODY is set after it; a post clears it itself.
  if (method == Method::Post) {
    curl_easy_setopt(State().curl, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(State().curl, CURLOPT_POST, 1L);
    curl_easy_setopt(State().curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(State().curl, CURLOPT_COPYPOSTFIELDS, body.c_str());
  } else {
    curl_easy_setopt(State().curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(State().curl, CURLOPT_NOBODY, method == Method::Head ? 1L : 0L);
  }
  // A page is held in memory: one that says it is too large is refused before it comes.
  curl_easy_setopt(State().curl, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(transfer.fd < 0 ? kPageLimit : 0));
  curl_easy_setopt(State().curl, CURLOPT_WRITEFUNCTION, &TakeBody);
  curl_easy_setopt(State().curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(State().curl, CURLOPT_HEADERFUNCTION, &TakeHeader);
  curl_easy_setopt(State().curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(State().curl, CURLOPT_NOPROGRESS, transfer.showProgress ? 0L : 1L);
  curl_easy_setopt(State().curl, CURLOPT_XFERINFOFUNCTION, &ShowProgress);
  curl_easy_setopt(State().curl, CURLOPT_XFERINFODATA, &transfer);
  transfer.started = transfer.shown = std::chrono::steady_clock::now();
  const CURLcode code = curl_easy_perform(State().curl);
  if (transfer.progressShown) std::cerr << "\n";
  curl_easy_getinfo(State().curl, CURLINFO_RESPONSE_CODE, &transfer.reply->status);
  if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
    return Failed(method, address, "the reply is larger than 256 MiB; dropped");
  if (transfer.writeError)
    return Failed(method, address,
                  std::string("cannot write the file: ") + std::strerror(transfer.writeError));
  if (code != CURLE_OK) {
    State().networkFailed = true;
    return Failed(method, address, curl_easy_strerror(code));
  }
  State().location = LocationIn(transfer.reply->headers);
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
  State().settings = settings;
  State().curl = curl_easy_init();
  curl_easy_setopt(State().curl, CURLOPT_COOKIEFILE, "");  // the cookie engine, in memory only
  curl_easy_setopt(State().curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(State().curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(State().curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // The timeout bounds the connection and any stall, not the whole transfer: a slow download
  // that keeps moving completes.
  const long seconds = std::max(1L, static_cast<long>(std::ceil(settings.timeoutSeconds)));
  curl_easy_setopt(State().curl, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(settings.timeoutSeconds * 1000));
  curl_easy_setopt(State().curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(State().curl, CURLOPT_LOW_SPEED_TIME, seconds);
  curl_easy_setopt(State().curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(State().curl, CURLOPT_USERAGENT, "zelvo-host/1.0");
  if (!settings.serviceAt.empty()) {
    for (const std::string& name : ServiceHostNames())
      for (const char* port : {"80", "443"})
        State().connectTo =
            curl_slist_append(State().connectTo, (name + ":" + port + ":" + settings.serviceAt).c_str());
    curl_easy_setopt(State().curl, CURLOPT_CONNECT_TO, State().connectTo);
  }
}

void EndSession() {
  if (State().curl) curl_easy_cleanup(State().curl);
  State().curl = nullptr;
  curl_slist_free_all(State().connectTo);
  State().connectTo = nullptr;
  State().location.clear();
  State().networkFailed = false;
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

const std::string& LastLocation() { return State().location; }
bool NetworkFailed() { return State().networkFailed; }

}  // namespace zelvo::host

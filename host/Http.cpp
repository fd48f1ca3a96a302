#include "Http.h"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string_view>
#include <system_error>

#include "AddressPolicy.h"
#include "Files.h"
#include "FormBody.h"
#include "Headers.h"
#include "HttpArchive.h"
#include "HttpTransfer.h"
#include "Messages.h"
#include "ServiceHosts.h"
#include "Text.h"

namespace zelvo::host {
namespace {

// The HTTP session of a job.
struct HttpState {
  CURL* curl = nullptr;
  curl_slist* connectTo = nullptr;
  HttpSettings settings;
  std::string location;  // of the last response
  bool networkFailed = false;
  std::string networkFailure;
};

HttpState& State() {
  static HttpState state;
  return state;
}

// Whether fewer bytes came than the reply's Content-Length said. libcurl itself fails such a
// reply, except where the length is too large for it to read (2^63 and more), or where a
// Transfer-Encoding of "identity" makes it read to the end of the connection: then it calls that
// complete. Any other Transfer-Encoding sets the length aside, as HTTP says.
bool CutShort(const std::string& headers, curl_off_t received) {
  const std::string declared = HeaderValue(headers, "content-length");
  const std::string encoding = Lower(HeaderValue(headers, "transfer-encoding"));
  if (declared.empty() || declared.find_first_not_of("0123456789") != std::string::npos ||
      (!encoding.empty() && encoding != "identity"))
    return false;
  std::uint64_t length = 0;
  const std::from_chars_result read =
      std::from_chars(declared.data(), declared.data() + declared.size(), length);
  return read.ec == std::errc::result_out_of_range || length > static_cast<std::uint64_t>(received);
}

std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", seconds);
  return text;
}

// Now, as HAR writes the start of an exchange: 2026-12-13T10:04:05.123Z.
std::string StartedAt() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(milliseconds));
  return text;
}

enum class Method { Get, Post, Head };

const char* Verb(Method method) {
  return method == Method::Get ? "GET" : method == Method::Post ? "POST" : "HEAD";
}

// Why the address may not be fetched, or empty.
std::string Refusal(const std::string& address) {
  if (!IsAddress(address)) return "it cannot be parsed as an address";
  if (!IsWebAddress(address)) return "only http and https addresses are fetched";
  if (!State().settings.serviceAt.empty() && !OnServiceHosts(address, true))
    return "with --service-at, only the service's hosts are reached";
  return {};
}

std::string Failed(Method method, const std::string& address, const std::string& why) {
  return std::string(Verb(method)) + " " + address + ": " + why;
}

// The line for a body shorter than its reply announced, or empty: a reply that announces a body.
std::string Partial(Method method, const std::string& address, const HttpReply& reply, curl_off_t received) {
  if (method == Method::Head || reply.status < 200 || reply.status == 204 || reply.status == 304 ||
      !CutShort(reply.headers, received))
    return {};
  State().networkFailed = true;
  return Failed(method, address,
                std::string(curl_easy_strerror(CURLE_PARTIAL_FILE)) + ": " + std::to_string(received) +
                    " bytes came of the " + HeaderValue(reply.headers, "content-length") +
                    " that the reply announced");
}

// Why a transfer that libcurl ended with `code` failed, in words of this host where libcurl's
// own would mislead.
std::string Why(CURLcode code, const Transfer& transfer) {
  const HttpSettings& settings = State().settings;
  if (transfer.headTooSlow)
    return std::string(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)) +
           ": the reply's head took longer than " + SecondsText(settings.pageTimeoutSeconds) +
           " (--page-timeout)";
  if (transfer.stalled)
    return std::string(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)) + ": nothing came for " +
           SecondsText(settings.timeoutSeconds);
  if (code == CURLE_OPERATION_TIMEDOUT) {
    // The stall is watched here, so libcurl times out only the connection or a page's deadline.
    const double taken =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - transfer.started).count();
    if (transfer.fd < 0 && taken + 0.01 >= settings.pageTimeoutSeconds)
      return std::string(curl_easy_strerror(code)) + ": the request took longer than " +
             SecondsText(settings.pageTimeoutSeconds) + " (--page-timeout)";
    return std::string(curl_easy_strerror(code)) + ": no connection within " +
           SecondsText(settings.timeoutSeconds);
  }
  // libcurl 7.x refuses a header line past 100 KiB as "Out of memory", without a word more: before
  // any byte of the body, that is what it means.
  curl_off_t received = 0;
  curl_easy_getinfo(State().curl, CURLINFO_SIZE_DOWNLOAD_T, &received);
  if (transfer.headersTooLarge || (code == CURLE_OUT_OF_MEMORY && received == 0))
    return "a header of the reply is too large";
  return curl_easy_strerror(code);
}

// The request over the network: the line that says why it failed, or empty when a whole
// response came.
std::string Fetch(Method method, const std::string& address, const std::string& body, Transfer& transfer) {
  if (!State().curl) return Failed(method, address, "no session");
  const HttpSettings& settings = State().settings;
  // The emulator speaks plain http: an https address of the service is fetched from it as http.
  const std::string fetched = settings.serviceAt.empty() ? address : AsPlainHttp(address);
  curl_easy_setopt(State().curl, CURLOPT_URL, fetched.c_str());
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
  // A page is held in memory: one that says it is too large is refused before it comes, and one
  // that keeps trickling ends at its deadline. A download may take as long as it keeps moving.
  curl_easy_setopt(State().curl, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(transfer.fd < 0 ? kPageLimit : 0));
  curl_easy_setopt(State().curl, CURLOPT_TIMEOUT_MS,
                   transfer.fd < 0 ? std::lround(settings.pageTimeoutSeconds * 1000) : 0L);
  curl_easy_setopt(State().curl, CURLOPT_WRITEFUNCTION, &TakeBody);
  curl_easy_setopt(State().curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(State().curl, CURLOPT_HEADERFUNCTION, &TakeHeader);
  curl_easy_setopt(State().curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(State().curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(State().curl, CURLOPT_XFERINFOFUNCTION, &WatchProgress);
  curl_easy_setopt(State().curl, CURLOPT_XFERINFODATA, &transfer);
  transfer.stallLimit = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(settings.timeoutSeconds));
  transfer.headLimit = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(settings.pageTimeoutSeconds));
  // Only a recording keeps the request's headers: libcurl hands them to its debug callback.
  curl_easy_setopt(State().curl, CURLOPT_VERBOSE, transfer.keep ? 1L : 0L);
  curl_easy_setopt(State().curl, CURLOPT_DEBUGFUNCTION, transfer.keep ? &TakeSentHeaders : nullptr);
  curl_easy_setopt(State().curl, CURLOPT_DEBUGDATA, &transfer);
  const CURLcode code = curl_easy_perform(State().curl);
  if (transfer.progressShown) std::cerr << "\n";
  curl_easy_getinfo(State().curl, CURLINFO_RESPONSE_CODE, &transfer.reply->status);
  if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    // The page never reached the plug-in: the job failed on the network, not on the page.
    State().networkFailed = true;
    return Failed(method, address, "the reply is larger than 256 MiB; dropped");
  }
  if (transfer.writeError)
    return Failed(method, address,
                  std::string("cannot write the file: ") + std::strerror(transfer.writeError));
  if (code != CURLE_OK) {
    State().networkFailed = true;
    return Failed(method, address, Why(code, transfer));
  }
  curl_off_t received = 0;
  curl_easy_getinfo(State().curl, CURLINFO_SIZE_DOWNLOAD_T, &received);
  return Partial(method, address, *transfer.reply, received);
}

// The request answered from the archive being replayed, as the network would have answered it.
std::string Replay(Method method, const std::string& address, const std::string& body, Transfer& transfer) {
  const Exchange* exchange = ReplayedExchange(Verb(method), address);
  // A post answers only for the fields it was recorded with: a wrong password or captcha answer
  // must fail here as it would on the service. A browser's archive may hold no body to compare.
  if (exchange && method == Method::Post && exchange->requestBody.empty())
    Say("POST " + address +
        ": the recording holds no body to compare this post with; it is answered as recorded");
  if (exchange && method == Method::Post && !exchange->requestBody.empty())
    if (const std::vector<std::string> fields = FieldsThatDiffer(body, exchange->requestBody);
        !fields.empty()) {
      std::string names;
      for (const std::string& name : fields) names += (names.empty() ? "" : ", ") + name;
      State().networkFailed = true;
      return "not recorded: POST " + address + " with these fields (it differs from the recorded post in " +
             names + ")";
    }
  if (!exchange || !exchange->error.empty() || exchange->status == 0) {
    State().networkFailed = true;
    return exchange
               ? Failed(method, address,
                        "as recorded, " + (exchange->error.empty() ? "no response came" : exchange->error))
               : std::string("not recorded: ") + Verb(method) + " " + address;
  }
  if (!exchange->bodyKept && method != Method::Head) {
    State().networkFailed = true;
    return Failed(method, address,
                  exchange->body.empty()
                      ? std::string("the recording does not hold the body (it was too large, or not saved)")
                      : "the recording holds the body's first " + std::to_string(exchange->body.size()) +
                            " bytes alone, of " +
                            std::to_string(std::max(exchange->wholeSize, exchange->body.size())) +
                            " (a sanitized recording keeps no download whole)");
  }
  HttpReply& reply = *transfer.reply;
  reply.status = exchange->status;
  reply.headers = exchange->responseHeaders;
  if (reply.headers.size() > kHeadersLimit)
    return Failed(method, address, "a header of the reply is too large");
  if (method == Method::Head) return {};
  // A body shorter than the reply announced fails as it did on the wire, unless the archive holds
  // it decoded (a browser keeps a compressed body so), when its length is another.
  if (HeaderValue(reply.headers, "content-encoding").empty())
    if (std::string partial = Partial(method, address, reply, static_cast<curl_off_t>(exchange->body.size()));
        !partial.empty())
      return partial;
  if (transfer.fd < 0) {
    reply.body = exchange->body;
  } else if (!WriteAll(transfer.fd, exchange->body.data(), exchange->body.size())) {
    return Failed(method, address, std::string("cannot write the file: ") + std::strerror(errno));
  }
  return {};
}

// The exchange as the archive being recorded keeps it.
void Record(Method method, const std::string& address, const std::string& body, const Transfer& transfer,
            const std::string& failure) {
  Exchange exchange;
  exchange.started = transfer.startedAt;
  exchange.milliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - transfer.started).count();
  exchange.method = Verb(method);
  exchange.url = address;
  exchange.requestHeaders = transfer.sentHeaders;
  exchange.requestBody = body;
  exchange.status = transfer.reply->status;
  exchange.responseHeaders = transfer.reply->headers;
  // A failed exchange replays as the same failure: its body is of no use.
  if (failure.empty()) exchange.body = transfer.fd < 0 ? transfer.reply->body : transfer.kept;
  exchange.bodyKept = !transfer.keptCut;
  if (transfer.writeError) {
    // The disk here failed, not the service: the replay fails for want of the body, not as if
    // the service had.
    exchange.bodyKept = false;
  } else {
    // Why it failed, without the request that the replay names again.
    const std::string request = std::string(Verb(method)) + " " + address + ": ";
    exchange.error = failure.starts_with(request) ? failure.substr(request.size()) : failure;
  }
  RecordExchange(std::move(exchange));
}

// The line that says why the request failed, or empty when a whole response came.
std::string Perform(Method method, const std::string& address, const std::string& body, Transfer& transfer) {
  State().location.clear();
  if (const std::string refusal = Refusal(address); !refusal.empty())
    return "refused " + Failed(method, address, refusal);
  transfer.started = transfer.shown = transfer.lastByte = std::chrono::steady_clock::now();
  transfer.keep = Recording();
  if (transfer.keep) transfer.startedAt = StartedAt();
  const std::string failure =
      Replaying() ? Replay(method, address, body, transfer) : Fetch(method, address, body, transfer);
  if (Recording()) Record(method, address, body, transfer, failure);
  if (!failure.empty()) return failure;
  State().location = ResolvedLocation(address, HeaderValue(transfer.reply->headers, "location"));
  // A target that cannot be read as an address is of use to no one: the plug-in is not handed
  // it, as if it were a link.
  if (!State().location.empty() && !IsAddress(State().location)) {
    Say(Failed(method, address, "its Location cannot be read as an address: " + State().location));
    State().location.clear();
  }
  return {};
}

// A page answered with a redirect, which the plug-in does not follow: where it went.
std::string Moved(long status) {
  const std::string& location = State().location;
  return "the page moved (HTTP " + std::to_string(status) + ")" +
         (location.empty() ? std::string(", without saying where") : " to " + location);
}

HttpReply Request(Method method, const std::string& address, const std::string& body) {
  HttpReply reply;
  Transfer transfer;
  transfer.reply = &reply;
  const std::string failure = Perform(method, address, body, transfer);
  reply.delivered = failure.empty();
  // An error status is worth a line; its body still goes to the plug-in.
  if (!reply.delivered) {
    Say(failure);
    if (State().networkFailed && State().networkFailure.empty()) State().networkFailure = failure;
  } else if (reply.status >= 400)
    Say(Failed(method, address, "HTTP " + std::to_string(reply.status)));
  else if (method == Method::Get && reply.status >= 300)
    Say(Failed(method, address, Moved(reply.status)));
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
  // The timeout bounds the connection and any stall (WatchProgress), not the whole transfer: a
  // slow download that keeps moving completes.
  curl_easy_setopt(State().curl, CURLOPT_CONNECTTIMEOUT_MS, std::lround(settings.timeoutSeconds * 1000));
  curl_easy_setopt(State().curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(State().curl, CURLOPT_USERAGENT, "zelvo-host/1.0");
  if (!settings.serviceAt.empty()) {
    // Every port of the service's hosts goes to the emulator (an empty port matches any), and no
    // proxy of the environment stands between.
    for (const std::string& name : ServiceHostNames())
      State().connectTo = curl_slist_append(State().connectTo, (name + "::" + settings.serviceAt).c_str());
    curl_easy_setopt(State().curl, CURLOPT_CONNECT_TO, State().connectTo);
    curl_easy_setopt(State().curl, CURLOPT_PROXY, "");
  }
}

void EndSession() {
  if (State().curl) curl_easy_cleanup(State().curl);
  State().curl = nullptr;
  curl_slist_free_all(State().connectTo);
  State().connectTo = nullptr;
  State().location.clear();
  State().networkFailed = false;
  State().networkFailure.clear();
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
    return Failed(Method::Get, address,
                  "HTTP " + std::to_string(reply.status) + " instead of the file" +
                      (State().location.empty() ? std::string() : ", moved to " + State().location));
  return {};
}

const std::string& LastLocation() { return State().location; }
bool NetworkFailed() { return State().networkFailed; }
const std::string& NetworkFailure() { return State().networkFailure; }

}  // namespace zelvo::host

// The network side of a job: one libcurl session that keeps its cookies, never follows a
// redirect, speaks http and https only, and can send every request for the service's hosts to
// one address instead (and then no request to any other host). Each failure is reported on
// standard error once, where it happens.
#pragma once

#include <cstdint>
#include <string>

namespace zelvo::host {

struct HttpSettings {
  std::string serviceAt;       // "HOST:PORT" that stands in for the service's hosts, or empty
  double timeoutSeconds = 30;  // to connect, and the longest a transfer may stall
};

// A page is held in memory for the plug-in; a larger reply is dropped.
inline constexpr std::uint64_t kPageLimit = std::uint64_t{256} << 20;

struct HttpReply {
  bool delivered = false;  // a whole response came; otherwise the failure has been reported
  long status = 0;
  std::string headers;
  std::string body;
};

void StartSession(const HttpSettings& settings);
void EndSession();

// One job's session, ended however the job ends.
class HttpSession {
 public:
  explicit HttpSession(const HttpSettings& settings) { StartSession(settings); }
  ~HttpSession() { EndSession(); }
  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;
};

HttpReply Get(const std::string& address);
// The body as the plug-in built it: name=value lines (see FormBody).
HttpReply Post(const std::string& address, const std::string& lines);
HttpReply Head(const std::string& address);

// Streams the body of a GET into the open file; a status other than 200 is a failure. Shows
// the progress when standard error is a terminal. The line that says why the download failed,
// or empty.
std::string DownloadInto(const std::string& address, int fd);

// The Location header of the last response, empty when it had none.
const std::string& LastLocation();

// Whether a request of the session failed on the network.
bool NetworkFailed();

// The form body for a post: the lines joined by "&", each name and value percent-encoded. A
// leading "%simple%" is the plug-in's word that nothing needs encoding; it is dropped, and
// changes nothing else, since encoding a text that needs none leaves it as it is.
std::string FormBody(const std::string& lines);

// Whether the address is an http or https address on one of the service's hosts (the site or
// its legacy name, with the mirrors too when `mirrors` is set).
bool OnServiceHosts(const std::string& address, bool mirrors);

}  // namespace zelvo::host

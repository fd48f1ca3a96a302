// The network side of a job: one libcurl session that keeps its cookies, never follows a
// redirect, speaks http and https only, and can send every request for the service's hosts, on
// any port, to one loopback address instead, in plain http (and then no request to any other
// host, AddressPolicy.h). A page request that fails is reported on standard error once, where it
// happens; a download's failure goes back to its caller. The libcurl callbacks are in
// HttpCallbacks.cpp and Progress.cpp.
#pragma once

#include <cstdint>
#include <string>

namespace zelvo::host {

struct HttpSettings {
  std::string serviceAt;           // loopback "HOST:PORT" that stands in for the service's hosts, or empty
  double timeoutSeconds = 30;      // to connect, and the longest a transfer may wait for a byte
  double pageTimeoutSeconds = 60;  // the longest a request held in memory (not a download) may take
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
// The body as the plug-in built it: name=value lines (FormBody.h).
HttpReply Post(const std::string& address, const std::string& lines);
HttpReply Head(const std::string& address);

// Streams the body of a GET into the open file; a status other than 200 is a failure. Shows
// the progress when standard error is a terminal. The line that says why the download failed,
// or empty.
std::string DownloadInto(const std::string& address, int fd);

// The Location header of the last response, read against the request's address (a relative
// one becomes whole), empty when it had none.
const std::string& LastLocation();

// Whether a request of the session failed on the network, and the line that said how the first
// one failed.
bool NetworkFailed();
const std::string& NetworkFailure();

}  // namespace zelvo::host

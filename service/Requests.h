// HTTP/1.1 requests as the service reads them from the network, and its replies. A request is
// untrusted input: every part of it is bounded before it is kept.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvo::service {

// What a request may hold. The service's own forms are a few short fields.
struct RequestLimits {
  std::size_t requestLine = 8 * 1024;
  std::size_t head = 32 * 1024;  // the request line and every header line
  std::size_t headerCount = 100;
  std::size_t body = 64 * 1024;
};
inline constexpr RequestLimits kLimits{};

struct Request {
  std::string method;                                        // GET, HEAD or POST
  std::string path;                                          // percent-decoded
  std::string query;                                         // as sent
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;

  // The first header of the name (lower case), or empty.
  std::string Header(std::string_view name) const;
  // The first value of the name in the query, then in a form body; decoded.
  std::string Param(std::string_view name) const;
};

// How a head was read: a request that may need a body, or the status to refuse it with.
struct Head {
  Request request;
  std::size_t contentLength = 0;
  bool expectsContinue = false;
  int refusal = 0;  // 400, 405, 411, 413, 414, 431 or 501; 0 when the request is acceptable
  std::string why;  // for a refusal
};

// The head's status, or nothing while it may still be incomplete: `bytes` is what has arrived,
// `end` set to where the head ends (after its blank line) once it is complete.
std::optional<Head> ParseHead(std::string_view bytes, std::size_t& end);

// One piece of a body that is sent as it goes, such as a slow download: true to go on.
class BodySink {
 public:
  virtual ~BodySink() = default;
  virtual bool Write(std::string_view bytes) = 0;
  // Waits for the time, or less when the client leaves or the service stops: false then.
  virtual bool Wait(int milliseconds) = 0;
};

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Sends `body` itself when set (its Content-Length is the body's size all the same).
  std::function<bool(BodySink&, const std::string& body)> send;

  void SetHeader(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
  }
  void SetContent(std::string content, std::string type);
};

// The status line and the headers, Content-Length and "Connection: close" included.
std::string ReplyHead(const Response& response);

// A short reply that refuses a request: the status and why, as plain text.
Response Refusal(int status, std::string_view why);

}  // namespace zelvo::service

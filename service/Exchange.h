// A request as the service's pages see it, read by the HTTP library, and the reply they give.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct MHD_Connection;

namespace zelvo::service {

struct Request {
  MHD_Connection* connection = nullptr;
  std::string method;                       // GET, HEAD or POST
  std::string path;                         // percent-decoded by the library
  std::map<std::string, std::string> form;  // a form body's fields, decoded; the first of each name

  // The first header of the name (any letter case), or empty.
  std::string Header(const char* name) const;
  // The cookie of the name, or empty.
  std::string Cookie(const char* name) const;
  // The first value of the name in the query, then in a form body; decoded.
  std::string Param(const char* name) const;
};

// Waits for a body that is sent at its own pace: false when the client left or the service stops.
using Wait = std::function<bool(int milliseconds)>;

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // For a body sent at a pace of its own: after what waits it makes, how many bytes from `offset`
  // go next (more than 0); nothing ends the connection there.
  std::function<std::optional<std::size_t>(std::size_t offset, const Wait& wait)> next;
  int longestWait = 0;  // of `next` between two pieces: the connection may idle that much longer

  void SetHeader(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
  }
  void SetContent(std::string content, std::string type) {
    body = std::move(content);
    SetHeader("Content-Type", std::move(type));
  }
};

}  // namespace zelvo::service

// The service's HTTP server on loopback, on the HTTP library: a thread for each connection, up to
// a cap, so that held downloads never keep a page waiting, and every request bounded before a
// handler sees it.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "Exchange.h"

struct MHD_Daemon;

namespace zelvo::service {

struct ServerLimits {
  unsigned connections = 64;     // past them a connection is closed at once
  unsigned idleSeconds = 10;     // the longest a connection may send or take nothing
  std::size_t head = 32 * 1024;  // a connection's memory, which holds the request's head
  std::size_t body = 64 * 1024;  // the service's forms are a few short fields
};

using Handler = std::function<void(const Request&, Response&)>;
using Log = std::function<void(std::string_view line)>;  // null: quiet

struct Server {
  ServerLimits limits;
  Handler handler;
  Log log;
  MHD_Daemon* daemon = nullptr;
  std::atomic<bool> started = false;  // the library's words go to the log from then on
  int stopEvent = -1;                 // raised on Stop, so that a held body ends at once
  std::string startFailure;
};

// Serves on 127.0.0.1:port (0: a free one) from threads of its own; the port, or -1 with
// `startFailure` saying why.
int Start(Server& server, int port);

// Ends every connection and waits for their threads.
void Stop(Server& server);

}  // namespace zelvo::service

// The service's listener on loopback: a thread for each connection, up to a cap, so that held
// downloads never keep a page waiting; one request per connection, read within a deadline.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string_view>

#include "Requests.h"

namespace zelvo::service {

struct Listener {
  std::size_t maxConnections = 64;
  int requestMilliseconds = 10000;  // to send a request's head and body, from the connection on
  int writeMilliseconds = 30000;    // the longest a client may leave a reply unread

  int socket = -1;
  int stopEvent = -1;
  std::mutex lock;
  std::condition_variable ended;
  std::size_t open = 0;
};

using Handler = std::function<void(const Request&, Response&)>;
using Log = std::function<void(std::string_view line)>;  // null: quiet

// Listens on 127.0.0.1:port (0: a free one); the port, or -1 with errno set.
int Listen(Listener& listener, int port);

// Serves until Stop, then waits for every connection to end.
void Serve(Listener& listener, const Handler& handler, const Log& log);

// Safe from any thread, before Serve too.
void Stop(Listener& listener);

}  // namespace zelvo::service

/*
 * Serves HTTP on loopback, one request per connection. Listen opens the stop eventfd and the
 * listening socket and must come before Serve. Serve accepts connections and gives each a detached
 * thread that runs Converse and then Close, counting live threads in listener.open under
 * listener.lock. Converse reads one request within requestMilliseconds, hands it to the handler
 * and sends the reply, either whole or through a SocketSink. Stop makes the eventfd readable,
 * which Serve's poll and every WaitFor watch, so all threads wind down; Serve then waits on
 * `ended` until open is zero.
 */
#include "Connections.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>
#include <thread>

namespace zelvo::service {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll treats a negative timeout as waiting forever; a passed deadline makes
// poll return at once instead.
int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

enum class Ready { Yes, TimedOut, Stopped, Gone };

// Waits until the socket is ready for `events`, the deadline passes or the service stops.
Ready WaitFor(const Listener& listener, int fd, short events, int milliseconds) {
  // POLLRDHUP reports a peer's half-close, and the stop event in the second slot lets Stop wake
  // any wait.
  pollfd fds[2] = {{fd, static_cast<short>(events | POLLRDHUP), 0}, {listener.stopEvent, POLLIN, 0}};
  while (true) {
    const int ready = poll(fds, 2, milliseconds);
    // A signal interrupting poll is not a failure, so poll is called again.
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Ready::Gone;
    if (ready == 0) return Ready::TimedOut;
    // A stop is reported before anything the socket shows.
    if (fds[1].revents) return Ready::Stopped;
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return Ready::Gone;
    // A hang-up only ends a write wait; during a read wait it counts as ready, so recv reads what
    // is left and then sees the end of stream.
    if ((fds[0].revents & POLLRDHUP) && !(events & POLLIN)) return Ready::Gone;
    return Ready::Yes;
  }
}

// The write limit applies to each wait for room, not to the whole reply. MSG_NOSIGNAL turns a
// closed peer into an error instead of SIGPIPE.
bool SendAll(const Listener& listener, int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    if (WaitFor(listener, fd, POLLOUT, listener.writeMilliseconds) != Ready::Yes) return false;
    const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    // poll reported room but the send still would block or was interrupted: wait again.
    if (sent < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    // A send of 0 bytes is a failure too, so the loop cannot spin without progress.
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// Ends the connection. What the client already sent is taken off first, so that the close is
// not a reset that could discard the reply before the client reads it.
void Close(int fd) {
  shutdown(fd, SHUT_WR);
  char scratch[16384];
  // At most four nonblocking reads of 16 KiB, stopping at the first that gives nothing, so a
  // client that keeps sending cannot hold the thread here.
  for (int i = 0; i < 4 && recv(fd, scratch, sizeof scratch, MSG_DONTWAIT) > 0; ++i) {
  }
  close(fd);
}

// Wait idles for the given time while watching the socket: true when the time runs out
// undisturbed, false when the client leaves or the service stops.
class SocketSink : public BodySink {
 public:
  SocketSink(const Listener& listener, int fd) : listener_(listener), fd_(fd) {}
  bool Write(std::string_view bytes) override { return SendAll(listener_, fd_, bytes); }
  bool Wait(int milliseconds) override {
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (true) {
      switch (WaitFor(listener_, fd_, POLLIN, MillisecondsUntil(until))) {
        case Ready::TimedOut:
          return true;
        case Ready::Stopped:
        case Ready::Gone:
          return false;
        case Ready::Yes: {
          // Bytes after the request are not read as one; an end of stream is the client leaving.
          char scratch[4096];
          const ssize_t got = recv(fd_, scratch, sizeof scratch, MSG_DONTWAIT);
          // EAGAIN and EINTR fall back into the loop, which waits again for the time left.
          if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return false;
        }
      }
    }
  }

 private:
  const Listener& listener_;
  int fd_;
};

// The refusal's head and body go out together; a failed send is ignored, since the connection ends
// anyway.
void Refuse(const Listener& listener, int fd, int status, std::string_view why, const Log& log) {
  const Response response = Refusal(status, why);
  SendAll(listener, fd, ReplyHead(response) + response.body);
  if (log) log("refused a request: " + std::to_string(status) + " " + std::string(why));
}

// One request and its reply.
void Converse(const Listener& listener, int fd, const Handler& handler, const Log& log) {
  // One deadline covers the whole request from the connection's start, not each read.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(listener.requestMilliseconds);
  std::string bytes;
  std::optional<Head> head;
  std::size_t headEnd = 0;
  bool continued = false;
  // Reads until a head is parsed and then either it is a refusal or the body is complete; with
  // headEnd 200, contentLength 100 and 250 bytes read, 50 < 100 and reading goes on.
  while (!head || (!head->refusal && bytes.size() - headEnd < head->contentLength)) {
    // The interim 100 Continue goes out once, only after the head, before any body is read.
    if (head && head->expectsContinue && !continued) {
      continued = true;
      if (!SendAll(listener, fd, "HTTP/1.1 100 Continue\r\n\r\n")) return;
    }
    switch (WaitFor(listener, fd, POLLIN, MillisecondsUntil(deadline))) {
      case Ready::TimedOut:
        return Refuse(
            listener, fd, 408,
            "a request must arrive whole within " + std::to_string(listener.requestMilliseconds) + " ms",
            log);
      case Ready::Stopped:
      case Ready::Gone:
        return;
      case Ready::Yes:
        break;
    }
    char buffer[16384];
    const ssize_t got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (got <= 0) return;
    bytes.append(buffer, static_cast<std::size_t>(got));
    // Parsing is retried on each new chunk until it yields a head, which also sets headEnd.
    if (!head) head = ParseHead(bytes, headEnd);
  }
  if (head->refusal) return Refuse(listener, fd, head->refusal, head->why, log);
  Request& request = head->request;
  // The body is exactly contentLength bytes; anything sent after them is ignored.
  request.body = bytes.substr(headEnd, head->contentLength);

  Response response;
  handler(request, response);
  // A HEAD request gets the head only.
  if (!SendAll(listener, fd, ReplyHead(response)) || request.method == "HEAD") return;
  SocketSink sink(listener, fd);
  // A response with its own sender writes the body through the sink, which lets it pace and wait;
  // otherwise the body goes out whole.
  if (response.send)
    response.send(sink, response.body);
  else
    sink.Write(response.body);
}

void Busy(const Listener& listener, int fd, const Log& log) {
  const Response response =
      Refusal(503, "busy: " + std::to_string(listener.maxConnections) + " connections are open");
  const std::string reply = ReplyHead(response) + response.body;
  // The accepting thread never waits on a client: the reply fits a fresh socket's buffer.
  send(fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  Close(fd);
  if (log) log("refused a connection: 503 busy");
}

}  // namespace

int Listen(Listener& listener, int port) {
  // Nonblocking, so Stop's write never blocks.
  listener.stopEvent = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  listener.socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener.stopEvent < 0 || listener.socket < 0) return -1;
  // No SO_REUSEPORT: a port that another program listens on must fail here, not be shared.
  int yes = 1;
  // SO_REUSEADDR lets a restart bind while earlier connections on the port are still closing.
  setsockopt(listener.socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // getsockname learns the port the system chose when 0 was asked for.
  if (bind(listener.socket, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      listen(listener.socket, 128) != 0 ||
      getsockname(listener.socket, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    return -1;
  return ntohs(address.sin_port);
}

void Serve(Listener& listener, const Handler& handler, const Log& log) {
  while (true) {
    pollfd fds[2] = {{listener.socket, POLLIN, 0}, {listener.stopEvent, POLLIN, 0}};
    // A poll error other than EINTR ends serving.
    if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
    if (fds[1].revents) break;
    if (!(fds[0].revents & POLLIN)) continue;
    const int fd = accept4(listener.socket, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;  // the client left already, or descriptors ran out for a moment
    {
      // The lock guards open: the thread's decrement takes it, so it cannot run before the
      // increment below even if the connection ends at once.
      std::lock_guard guard(listener.lock);
      if (listener.open < listener.maxConnections) {
        try {
          // Captures listener, handler and log by reference: they must outlive every thread, which
          // the wait at Serve's end ensures.
          std::thread([&listener, fd, &handler, &log] {
            Converse(listener, fd, handler, log);
            Close(fd);
            std::lock_guard ending(listener.lock);
            --listener.open;
            listener.ended.notify_all();
          }).detach();
          ++listener.open;
          continue;
        } catch (const std::system_error&) {
          // No thread to be had: as busy as at the cap.
        }
      }
    }
    // Reached at the cap, or when no thread could be started.
    Busy(listener, fd, log);
  }
  // The listening socket is closed first so no new connections queue, then Serve waits for open to
  // reach zero.
  close(listener.socket);
  std::unique_lock guard(listener.lock);
  listener.ended.wait(guard, [&listener] { return listener.open == 0; });
}

void Stop(Listener& listener) {
  const std::uint64_t one = 1;
  // The eventfd is never read back, so once written it stays readable and every later poll sees
  // the stop.
  if (write(listener.stopEvent, &one, sizeof one) < 0) {
    // Already signalled to its limit: it stops all the same.
  }
}

}  // namespace zelvo::service

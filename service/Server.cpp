#include "Server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

namespace zelvo::service {
namespace {

// What the service keeps of one request while its body arrives.
struct Call {
  Request request;
  MHD_PostProcessor* form = nullptr;
  std::string filling;  // the form field whose value is arriving, if it is the first of its name
  std::size_t received = 0;
};

// A body sent at a pace of its own, from its connection's thread.
struct PacedBody {
  std::string bytes;
  std::function<std::optional<std::size_t>(std::size_t offset, const Wait& wait)> next;
  int fd = -1;
  int stopEvent = -1;
};

void LibraryMessage(void* context, const char* format, va_list arguments) {
  Server& server = *static_cast<Server*>(context);
  char line[1024];
  std::vsnprintf(line, sizeof line, format, arguments);
  std::string_view text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  if (!server.started)
    server.startFailure = text;  // the last word before a start fails says why
  else if (server.log)
    server.log(text);
}

// Waits for the time, or less when the client leaves or the service stops: false then.
bool Hold(const PacedBody& body, int milliseconds) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(milliseconds);
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    // Bytes that the client sends after its request are no news; its end of stream is.
    pollfd fds[2] = {{body.fd, POLLRDHUP, 0}, {body.stopEvent, POLLIN, 0}};
    const int ready = poll(fds, 2, static_cast<int>(std::max<long long>(left, 0)));
    if (ready < 0 && errno == EINTR) continue;
    return ready == 0;
  }
}

ssize_t ReadPaced(void* context, std::uint64_t position, char* buffer, std::size_t room) {
  const PacedBody& body = *static_cast<PacedBody*>(context);
  if (position >= body.bytes.size()) return MHD_CONTENT_READER_END_OF_STREAM;
  const std::size_t offset = static_cast<std::size_t>(position);
  const std::optional<std::size_t> piece =
      body.next(offset, [&body](int milliseconds) { return Hold(body, milliseconds); });
  if (!piece || *piece == 0) return MHD_CONTENT_READER_END_WITH_ERROR;
  const std::size_t size = std::min({*piece, room, body.bytes.size() - offset});
  std::memcpy(buffer, body.bytes.data() + offset, size);
  return static_cast<ssize_t>(size);
}

void FreePaced(void* context) { delete static_cast<PacedBody*>(context); }

MHD_Result Queue(const Server& server, MHD_Connection* connection, Response& response) {
  MHD_Response* reply = nullptr;
  if (response.next) {
    const MHD_ConnectionInfo* socket = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    auto* body = new (std::nothrow) PacedBody{std::move(response.body), std::move(response.next),
                                              socket ? socket->connect_fd : -1, server.stopEvent};
    if (!body) return MHD_NO;
    reply = MHD_create_response_from_callback(body->bytes.size(), 4096, ReadPaced, body, FreePaced);
    if (!reply) FreePaced(body);
    const unsigned pause = static_cast<unsigned>((std::max(response.longestWait, 0) + 999) / 1000);
    if (pause > 0)
      MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT, server.limits.idleSeconds + pause);
  } else {
    reply =
        MHD_create_response_from_buffer(response.body.size(), response.body.data(), MHD_RESPMEM_MUST_COPY);
  }
  if (!reply) return MHD_NO;
  bool whole = true;
  for (const auto& [name, value] : response.headers)
    whole = MHD_add_response_header(reply, name.c_str(), value.c_str()) == MHD_YES && whole;
  // One request per connection: a kept-alive one would hold its thread for nothing.
  whole = MHD_add_response_header(reply, MHD_HTTP_HEADER_CONNECTION, "close") == MHD_YES && whole;
  const MHD_Result queued =
      whole ? MHD_queue_response(connection, static_cast<unsigned>(response.status), reply) : MHD_NO;
  MHD_destroy_response(reply);
  return queued;
}

MHD_Result Refuse(const Server& server, MHD_Connection* connection, int status, const std::string& why) {
  Response response;
  response.status = status;
  response.SetContent("zelvo-service: " + why + "\n", "text/plain; charset=utf-8");
  if (status == MHD_HTTP_METHOD_NOT_ALLOWED) response.SetHeader(MHD_HTTP_HEADER_ALLOW, "GET, HEAD, POST");
  if (server.log) server.log("refused a request: " + std::to_string(status) + " " + why);
  return Queue(server, connection, response);
}

// The head has arrived and none of the body: what is not to be read is refused now.
int RefusalOf(const Server& server, MHD_Connection* connection, std::string_view method, std::string& why) {
  if (method != MHD_HTTP_METHOD_GET && method != MHD_HTTP_METHOD_HEAD && method != MHD_HTTP_METHOD_POST) {
    why = "GET, HEAD or POST only";
    return MHD_HTTP_METHOD_NOT_ALLOWED;
  }
  // The service's forms always come with their length; no body of unknown size is read.
  if (MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING)) {
    why = "a body needs a Content-Length";
    return MHD_HTTP_LENGTH_REQUIRED;
  }
  const char* length =
      MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
  if (!length) return 0;
  // The library reads the first of several; a body whose length is in doubt is not read at all.
  std::pair<const char*, bool> first{length, true};
  MHD_get_connection_values(
      connection, MHD_HEADER_KIND,
      [](void* context, MHD_ValueKind, const char* name, const char* value) {
        auto& [expected, agree] = *static_cast<std::pair<const char*, bool>*>(context);
        if (strcasecmp(name, MHD_HTTP_HEADER_CONTENT_LENGTH) == 0 &&
            (!value || std::strcmp(value, expected) != 0))
          agree = false;
        return MHD_YES;
      },
      &first);
  if (!first.second) {
    why = "two different Content-Lengths";
    return MHD_HTTP_BAD_REQUEST;
  }
  std::uint64_t size = 0;
  const char* end = length + std::strlen(length);
  const auto [stop, error] = std::from_chars(length, end, size);
  if (error == std::errc::result_out_of_range || (error == std::errc() && size > server.limits.body)) {
    why = "a body over " + std::to_string(server.limits.body / 1024) + " KiB";
    return MHD_HTTP_CONTENT_TOO_LARGE;
  }
  return 0;
}

MHD_Result FormField(void* context, MHD_ValueKind, const char* key, const char*, const char*, const char*,
                     const char* data, std::uint64_t offset, std::size_t size) {
  Call& call = *static_cast<Call*>(context);
  if (offset == 0) call.filling = call.request.form.emplace(key, std::string()).second ? key : "";
  if (!call.filling.empty() && call.filling == key) call.request.form[call.filling].append(data, size);
  return MHD_YES;
}

MHD_Result Access(void* context, MHD_Connection* connection, const char* url, const char* method, const char*,
                  const char* upload, std::size_t* uploadSize, void** state) {
  Server& server = *static_cast<Server*>(context);
  auto* call = static_cast<Call*>(*state);
  if (!call) {
    std::string why;
    if (const int status = RefusalOf(server, connection, method, why))
      return Refuse(server, connection, status, why);
    call = new (std::nothrow) Call;
    if (!call) return MHD_NO;
    call->request.connection = connection;
    call->request.method = method;
    call->request.path = url;
    if (call->request.Header(MHD_HTTP_HEADER_CONTENT_TYPE).rfind(MHD_HTTP_POST_ENCODING_FORM_URLENCODED, 0) ==
        0)
      call->form = MHD_create_post_processor(connection, 1024, FormField, call);
    *state = call;
    return MHD_YES;
  }
  if (*uploadSize > 0) {
    // The head's length was checked; this holds all the same should the library pass more.
    const std::size_t room = server.limits.body - std::min(call->received, server.limits.body);
    if (call->form && room > 0) MHD_post_process(call->form, upload, std::min(*uploadSize, room));
    call->received += *uploadSize;
    *uploadSize = 0;
    return MHD_YES;
  }
  if (call->form) {
    MHD_destroy_post_processor(call->form);  // which hands over the last field
    call->form = nullptr;
  }
  Response response;
  server.handler(call->request, response);
  return Queue(server, connection, response);
}

void Completed(void*, MHD_Connection*, void** state, MHD_RequestTerminationCode) {
  auto* call = static_cast<Call*>(*state);
  if (!call) return;
  if (call->form) MHD_destroy_post_processor(call->form);
  delete call;
  *state = nullptr;
}

}  // namespace

int Start(Server& server, int port) {
  server.stopEvent = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (server.stopEvent < 0) {
    server.startFailure = std::strerror(errno);
    return -1;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Without MHD_OPTION_LISTENING_ADDRESS_REUSE: a port that another program listens on fails
  // here rather than be shared.
  MHD_Daemon* daemon = MHD_start_daemon(
      MHD_USE_THREAD_PER_CONNECTION | MHD_USE_POLL_INTERNAL_THREAD | MHD_USE_ERROR_LOG, 0, nullptr, nullptr,
      Access, &server, MHD_OPTION_EXTERNAL_LOGGER, LibraryMessage, &server, MHD_OPTION_SOCK_ADDR, &address,
      MHD_OPTION_CONNECTION_LIMIT, server.limits.connections, MHD_OPTION_CONNECTION_TIMEOUT,
      server.limits.idleSeconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT, server.limits.head,
      MHD_OPTION_NOTIFY_COMPLETED, Completed, nullptr, MHD_OPTION_END);
  if (!daemon) {
    if (server.startFailure.empty()) server.startFailure = "the HTTP library would not start";
    return -1;
  }
  server.daemon = daemon;
  server.started = true;
  const MHD_DaemonInfo* bound = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT);
  return bound ? bound->port : -1;
}

void Stop(Server& server) {
  const std::uint64_t one = 1;
  if (write(server.stopEvent, &one, sizeof one) < 0) {
    // Already raised to its limit: it stops all the same.
  }
  if (server.daemon) MHD_stop_daemon(server.daemon);
  server.daemon = nullptr;
}

}  // namespace zelvo::service

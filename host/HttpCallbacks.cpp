#include <cerrno>
#include <chrono>
#include <string_view>

#include "Files.h"
#include "HarFormat.h"
#include "HttpTransfer.h"

namespace zelvo::host {

std::size_t TakeBody(char* data, std::size_t size, std::size_t count, void* out) {
  auto* transfer = static_cast<Transfer*>(out);
  const std::size_t n = size * count;
  if (transfer->fd < 0) {
    if (transfer->reply->body.size() + n > kPageLimit) {
      transfer->tooLarge = true;
      return 0;  // stops the transfer
    }
    transfer->reply->body.append(data, n);
    return n;
  }
  if (transfer->keep && !transfer->keptCut) {
    if (transfer->kept.size() + n > kKeptLimit) {
      transfer->keptCut = true;
      transfer->kept.clear();
    } else {
      transfer->kept.append(data, n);
    }
  }
  if (!WriteAll(transfer->fd, data, n)) {
    transfer->writeError = errno;
    return 0;
  }
  return n;
}

std::size_t TakeHeader(char* data, std::size_t size, std::size_t count, void* out) {
  auto* transfer = static_cast<Transfer*>(out);
  // A header line is a byte that moved too: a reply whose head comes slowly has not stalled.
  transfer->lastByte = std::chrono::steady_clock::now();
  HttpReply* reply = transfer->reply;
  const std::string_view line(data, size * count);
  // A new status line starts the headers of a new response; the bound counts every response's,
  // so that interim replies (100 Continue, again and again) cannot go on for ever.
  if (line.starts_with("HTTP/")) reply->headers.clear();
  if ((transfer->headBytes += line.size()) > kHeadersLimit) {
    transfer->headersTooLarge = true;
    return 0;  // stops the transfer
  }
  reply->headers.append(line);
  // The blank line that ends a final response's head: "HTTP/1.1 200 ..." rather than "... 1xx".
  const std::size_t code = reply->headers.find(' ');
  if ((line == "\r\n" || line == "\n") && code != std::string::npos && reply->headers[code + 1] != '1')
    transfer->headDone = true;
  return size * count;
}

int TakeSentHeaders(CURL*, curl_infotype type, char* data, std::size_t size, void* out) {
  auto* transfer = static_cast<Transfer*>(out);
  // A request's header block comes whole; a second one (after a 100 Continue) replaces it.
  if (type == CURLINFO_HEADER_OUT) transfer->sentHeaders.assign(data, size);
  return 0;
}

}  // namespace zelvo::host

// One transfer of the HTTP session and the libcurl callbacks that feed it, each in its own file
// as curl's own tool keeps them: the body and the headers (HttpCallbacks.cpp), the progress line
// and the watch on stalls (Progress.cpp).
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <string>

#include "Http.h"

namespace zelvo::host {

// The headers of one response kept for the plug-in; more is refused, as libcurl refuses a
// single header line past 100 KiB.
inline constexpr std::size_t kHeadersLimit = std::size_t{256} << 10;

// What the transfer callbacks need: where the body goes, and why a transfer was stopped.
struct Transfer {
  HttpReply* reply = nullptr;
  int fd = -1;  // a download's file, or -1 for a page held in memory
  bool tooLarge = false;
  bool headersTooLarge = false;
  int writeError = 0;  // errno of a failed write into the file
  bool showProgress = false;
  std::chrono::steady_clock::time_point started, shown;
  bool progressShown = false;
  // The longest wait for a byte, either way; when the last one moved; whether the wait ran out.
  std::chrono::steady_clock::duration stallLimit{};
  std::chrono::steady_clock::time_point lastByte;
  curl_off_t moved = 0;
  bool stalled = false;
  // The longest a download's head may take, interim replies included (--page-timeout), the bytes
  // of all its header lines so far, whether the final one has ended, and whether the wait ran out.
  std::chrono::steady_clock::duration headLimit{};
  std::size_t headBytes = 0;
  bool headDone = false;
  bool headTooSlow = false;
  // For the archive being recorded: when the request started (ISO 8601), the request's headers as
  // sent, and a download's body up to kKeptLimit.
  bool keep = false;
  std::string startedAt;
  std::string sentHeaders;
  std::string kept;
  bool keptCut = false;
};

// CURLOPT_WRITEFUNCTION: the body into the reply, or into the download's file.
std::size_t TakeBody(char* data, std::size_t size, std::size_t count, void* transfer);
// CURLOPT_HEADERFUNCTION: the headers of the last response.
std::size_t TakeHeader(char* data, std::size_t size, std::size_t count, void* transfer);
// CURLOPT_DEBUGFUNCTION: the request's headers, for a recording.
int TakeSentHeaders(CURL*, curl_infotype type, char* data, std::size_t size, void* transfer);
// CURLOPT_XFERINFOFUNCTION: stops a transfer that waited longer than its stall limit for a byte,
// and shows the progress line of a download on a terminal.
int WatchProgress(void* transfer, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t sent);

}  // namespace zelvo::host

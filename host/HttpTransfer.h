// One transfer of the HTTP session and the libcurl callbacks that feed it, each in its own file
// as curl's own tool keeps them: the body and the headers (HttpCallbacks.cpp), the progress line
// (Progress.cpp).
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstddef>

#include "Http.h"

namespace zelvo::host {

// What the transfer callbacks need: where the body goes, and why a transfer was stopped.
struct Transfer {
  HttpReply* reply = nullptr;
  int fd = -1;  // a download's file, or -1 for a page held in memory
  bool tooLarge = false;
  int writeError = 0;  // errno of a failed write into the file
  bool showProgress = false;
  std::chrono::steady_clock::time_point started, shown;
  bool progressShown = false;
};

// CURLOPT_WRITEFUNCTION: the body into the reply, or into the download's file.
std::size_t TakeBody(char* data, std::size_t size, std::size_t count, void* transfer);
// CURLOPT_HEADERFUNCTION: the headers of the last response.
std::size_t TakeHeader(char* data, std::size_t size, std::size_t count, void* transfer);
// CURLOPT_XFERINFOFUNCTION: the progress line of a download, on a terminal.
int ShowProgress(void* transfer, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t);

}  // namespace zelvo::host

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>

#include "HttpTransfer.h"

namespace zelvo::host {
namespace {

std::string Amount(double bytes) {
  char text[32];
  if (bytes < 1024 * 1024)
    std::snprintf(text, sizeof text, "%.0f KiB", bytes / 1024);
  else
    std::snprintf(text, sizeof text, "%.1f MiB", bytes / (1024 * 1024));
  return text;
}

// "12.5 MiB of 40.0 MiB, 3.1 MiB/s, 9 s left", on one line that each update overwrites.
void ShowProgress(Transfer* transfer, std::chrono::steady_clock::time_point at, curl_off_t total,
                  curl_off_t now) {
  if (!transfer->showProgress || at - transfer->shown < std::chrono::milliseconds(250) || now == 0) return;
  transfer->shown = at;
  const double seconds = std::chrono::duration<double>(at - transfer->started).count();
  const double rate = seconds > 0 ? static_cast<double>(now) / seconds : 0;
  std::string line = Amount(static_cast<double>(now));
  if (total > 0) line += " of " + Amount(static_cast<double>(total));
  line += ", " + Amount(rate) + "/s";
  if (total > 0 && rate > 0)
    line += ", " +
            std::to_string(static_cast<long long>(std::ceil(static_cast<double>(total - now) / rate))) +
            " s left";
  std::cerr << "\r" << line << "\x1b[K" << std::flush;
  transfer->progressShown = true;
}

}  // namespace

// The stall is timed here from the last byte that moved, not by libcurl's low-speed check, which
// counts whole seconds of an average and lets a stall run seconds past the limit.
int WatchProgress(void* data, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t sent) {
  auto* transfer = static_cast<Transfer*>(data);
  const auto at = std::chrono::steady_clock::now();
  if (now + sent != transfer->moved) {
    transfer->moved = now + sent;
    transfer->lastByte = at;
  } else if (at - transfer->lastByte >= transfer->stallLimit) {
    transfer->stalled = true;
    return 1;  // stops the transfer
  }
  ShowProgress(transfer, at, total, now);
  return 0;
}

}  // namespace zelvo::host

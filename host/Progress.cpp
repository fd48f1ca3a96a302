#include <sys/ioctl.h>
#include <unistd.h>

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

// Narrower than this, no line says anything useful.
constexpr int kNarrowestProgress = 20;

// The terminal's width in columns, asked at each update since the window may change; 80 where
// the terminal does not say.
int ErrorColumns() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
  return size.ws_col;
}

// The leading parts that fit in the columns, or nothing when not even the first does.
std::string Fitted(const std::string (&parts)[3], std::size_t columns) {
  std::string line;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    const std::string longer = line.empty() ? part : line + ", " + part;
    if (longer.size() > columns) break;
    line = longer;
  }
  return line;
}

// "12.5 MiB of 40.0 MiB, 3.1 MiB/s, 9 s left", on one line that each update overwrites. It
// stays a column short of the terminal's width, since a line that wraps cannot be overwritten.
void ShowProgress(Transfer* transfer, std::chrono::steady_clock::time_point at, curl_off_t total,
                  curl_off_t now) {
  if (!transfer->showProgress || at - transfer->shown < std::chrono::milliseconds(250) || now == 0) return;
  transfer->shown = at;
  const double seconds = std::chrono::duration<double>(at - transfer->started).count();
  const double rate = seconds > 0 ? static_cast<double>(now) / seconds : 0;
  const int columns = ErrorColumns();
  if (columns < kNarrowestProgress) return;
  std::string parts[3];
  parts[0] = Amount(static_cast<double>(now));
  if (total > 0) parts[0] += " of " + Amount(static_cast<double>(total));
  parts[1] = Amount(rate) + "/s";
  if (total > 0 && rate > 0)
    parts[2] = std::to_string(static_cast<long long>(std::ceil(static_cast<double>(total - now) / rate))) +
               " s left";
  const std::string line = Fitted(parts, static_cast<std::size_t>(columns - 1));
  if (line.empty()) return;
  std::cerr << "\r" << line << "\x1b[K" << std::flush;
  transfer->progressShown = true;
}

}  // namespace

// The stall is timed here from the last byte that moved, not by libcurl's low-speed check, which
// counts whole seconds of an average and lets a stall run seconds past the limit.
int WatchProgress(void* data, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t sent) {
  auto* transfer = static_cast<Transfer*>(data);
  const auto at = std::chrono::steady_clock::now();
  // A download has no deadline of its own, but its head does: bytes that never end it (interim
  // replies, header lines one at a time) would otherwise hold the job for ever.
  if (transfer->fd >= 0 && !transfer->headDone && at - transfer->started >= transfer->headLimit) {
    transfer->headTooSlow = true;
    return 1;  // stops the transfer
  }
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

// HTTP archives (HAR 1.2) as this host writes and reads them: the exchanges of a run, and the
// user's own part in fields that HAR leaves to the writer ("_captchaAnswers", "_options",
// "_command"). A file a browser saved reads too: what this host does not use is passed over.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo::host {

// One request and its response.
struct Exchange {
  std::string started;  // ISO 8601, UTC
  double milliseconds = 0;
  std::string method;
  std::string url;
  std::string requestHeaders;  // as sent, the request line first
  std::string requestBody;     // of a post
  long status = 0;             // 0 when no response came
  // The response's header block, "HTTP/1.1 200 OK\r\nName: value\r\n...\r\n"; what a HAR holds is
  // rebuilt in that form.
  std::string responseHeaders;
  std::string body;
  bool bodyKept = true;  // false for a download too large to keep, or kept in part
  // A body not kept whole: the size it had, when known; `body` holds its first bytes, or none.
  std::size_t wholeSize = 0;
  // The media type the archive gives the body, for one whose headers name none (a browser's
  // archive may keep it in the content alone); written back in the headers' own.
  std::string mediaType;
  std::string error;  // why the exchange failed, when it did
};

// An option the plug-in read, in UTF-8.
struct RecordedOption {
  std::string section, name, value;
};

struct Archive {
  std::vector<Exchange> exchanges;
  std::vector<std::string> captchaAnswers;             // UTF-8, in the order asked
  std::optional<std::vector<RecordedOption>> options;  // the options in force, when recorded
  std::vector<std::string> command;                    // the command and its arguments, UTF-8
  std::string creatorVersion;
};

// A HAR file's size is bounded before it is read; its nesting while it is parsed.
inline constexpr std::size_t kArchiveLimit = std::size_t{64} << 20;
// A recording keeps a body up to this size, a page's or a download's.
inline constexpr std::size_t kKeptLimit = std::size_t{16} << 20;

// What a sanitized archive holds in the place of a password or a captcha answer. A replay takes it
// for any value: the post that carries the user's own password is answered as recorded.
inline constexpr std::string_view kRemovedValue = "removed-from-the-recording";

struct ArchiveError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The archive as HAR's JSON text: FrameOf's head, each exchange's EntryText, FrameOf's tail. A
// recording grows its file by these parts, and so holds the same text.
std::string HarText(const Archive& archive);

// The text before the first entry (up to the list's "["), and the text after the last (the
// list's "]", "_command", "_captchaAnswers", "_options" and the closing brackets), in an archive
// of `entries` exchanges; the archive's own exchanges are not looked at.
struct HarFrame {
  std::string head, tail;
};
HarFrame FrameOf(const Archive& archive, std::size_t entries);

// The exchange's entry as it stands in that text after `before` others, with the comma and the
// line break that part it from the one before.
std::string EntryText(const Exchange& exchange, std::size_t before);

// The archive in HAR's JSON text; throws ArchiveError saying what is wrong with it.
Archive ReadHar(const std::string& text);

}  // namespace zelvo::host

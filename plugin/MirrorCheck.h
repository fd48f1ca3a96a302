// The last phase of an attempt: the start link's mirror against the user's choices, then the
// redirect target of the start link.
#pragma once

#include <string>
#include <string_view>

namespace zelvo {

// The start link of a page whose start path begins at `at`: "http://" + the service host + the
// path up to its closing quote; the empty text when the page never closes it.
std::string StartLinkAt(std::string_view page, std::size_t at);

enum class MirrorDecision { Retry, GoOn };

// Retry when the start link names a mirror the user ruled out and the page may be loaded again
// (it came without a captcha) for another attempt; otherwise go on with this start link. Logs
// why either way.
MirrorDecision CheckMirror(std::string_view startLink, int attempt, bool barEmulation);

// Follows the start link and logs the mirror of its redirect target, the direct link; the empty
// text when the host reports none.
std::string FollowStartLink(std::string_view startLink);

}  // namespace zelvo

// The link a job is given: checked on the command line, and handed to the plug-in with its
// password decoded.
#pragma once

#include <string>

namespace zelvo::host {

// Why the link cannot be a job's (one line, the link quoted), or empty: it must be an http or
// https link on the service's site or legacy name, with a password the plug-in can read.
std::string CheckLink(const std::string& link);

// Why a text the plug-in posts as a field of its form (a password, a captcha answer; UTF-8)
// would not arrive as typed, or empty: a control byte would cut it short (NUL) or add a field (a
// line feed), and a letter that Windows-1251 lacks would arrive as "?".
std::string WhyNotPostable(const std::string& text);

// The key under which a link is done (--done): the service's page, whatever host name (the
// legacy one is the current one), password, scheme or trailing file name it was written with, as
// the plug-in reads it.
std::string DoneKey(const std::string& link);

// The link as the plug-in takes it (UTF-8): a password written percent-encoded, as a browser
// copies it ("%23" for "#", "%2F" for "/", "%25" for "%"), arrives decoded.
std::string PluginLink(const std::string& link);

// Whether the text holds a control byte (0x00 to 0x1F, 0x7F), which no link or password holds.
bool HasControlByte(const std::string& text);

// The text with its "%XX" escapes decoded (a "+" stays a "+").
std::string PercentDecoded(const std::string& text);

}  // namespace zelvo::host

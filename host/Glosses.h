// What the plug-in's answers and its job log's lines mean, in English, for a user who does not read Russian.
#pragma once

#include <optional>
#include <string>

namespace zelvo::host {

// One line for an answer of a job (UTF-8): the direct link and the file name, or what a failure
// answer says.
std::string GlossOfAnswer(const std::string& answer);

// What a line of the plug-in's job log (UTF-8) means, for the lines the plug-in writes itself; nothing
// for another line (a page's address, a server's message), which says itself what it is.
std::optional<std::string> GlossOfLogLine(const std::string& line);

}  // namespace zelvo::host

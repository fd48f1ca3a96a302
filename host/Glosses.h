// What the plug-in's answers mean, in English, for a user who does not read Russian.
#pragma once

#include <string>

namespace zelvo::host {

// One line for an answer of a job (UTF-8): the direct link and the file name, or what a failure
// answer says.
std::string GlossOfAnswer(const std::string& answer);

}  // namespace zelvo::host

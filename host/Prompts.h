// What the host asks the user: the captcha's text, on the controlling terminal, and the options
// checklist, from standard input.
#pragma once

#include <optional>
#include <string>

namespace zelvo::host {

// Shows the picture (scaled to the terminal's width) and the question on the controlling
// terminal, whatever standard input and output are, and reads the answer there: an empty line
// asks again, Ctrl-D cancels. A scripted answer is given at once instead (the picture is still
// shown where there is a terminal). Blanks around an answer are dropped. Without a terminal,
// when the prompt is cancelled, or the picture is refused (it is
// no picture that decodes, or over the caps of Pictures.h), there is none. Standard error says
// why. Texts are UTF-8.
struct ScriptedAnswer {
  std::string text;
  std::string source;  // where it comes from, for the user: "the command line"
};
// A heading (a list's job and its link) is written above the picture when it is not empty.
std::optional<std::string> AskCaptchaText(const std::string& picturePath, const std::string& question,
                                          const std::optional<ScriptedAnswer>& scriptedAnswer,
                                          const std::string& heading = {});

// The options form's outcome: lines of name=value, or, when the user cancelled or the input
// ended before the empty line, the empty text and why.
struct OptionChoices {
  std::string answer;
  std::optional<std::string> cancelled;
};

// Shows the form description (UTF-8) as a checklist and reads the choices from standard input (a
// terminal or a pipe). On a terminal the checklist goes to the controlling terminal, whatever
// standard error is; from a pipe it goes to standard error with the lines read.
OptionChoices AskOptions(const std::string& form);

}  // namespace zelvo::host

#include "Prompts.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <vector>

#include "Messages.h"
#include "Pictures.h"
#include "TempFiles.h"
#include "Text.h"

namespace zelvo::host {
namespace {

// "key=value|key=value" → the value of key, empty when missing.
std::string Field(const std::string& element, const std::string& key) {
  std::istringstream pairs(element);
  for (std::string pair; std::getline(pairs, pair, '|');)
    if (pair.compare(0, key.size() + 1, key + "=") == 0) return pair.substr(key.size() + 1);
  return {};
}

// What a captcha prompt draws and reads.
constexpr int kPictureColumns = 120;
constexpr int kPictureLines = 40;
constexpr std::size_t kLongestAnswer = 1024;

struct Checkbox {
  std::string caption, name;
  bool checked;
};

// The controlling terminal, open for reading and writing; closed with the object.
class Terminal {
 public:
  Terminal() : file_(std::fopen("/dev/tty", "r+")) {}
  ~Terminal() {
    if (file_) std::fclose(file_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  explicit operator bool() const { return file_ != nullptr; }
  int Columns() const {
    winsize size{};
    return ::ioctl(fileno(file_), TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
  }
  int Rows() const {
    winsize size{};
    return ::ioctl(fileno(file_), TIOCGWINSZ, &size) == 0 && size.ws_row > 0 ? size.ws_row : 24;
  }
  void Write(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fflush(file_);
  }
  // The question, then the line typed: a signal that comes meanwhile knows that the question
  // waits on this terminal.
  std::optional<std::string> Ask(const std::string& question) {
    tempfiles::AtPrompt(fileno(file_));
    Write(question);
    std::optional<std::string> answer = ReadLine();
    tempfiles::AtPrompt(-1);
    return answer;
  }

 private:
  // One line without its line feed, its first kLongestAnswer bytes; nothing at the end of
  // input (Ctrl-D).
  std::optional<std::string> ReadLine() {
    std::string line;
    for (int c; (c = std::fgetc(file_)) != EOF;) {
      if (c == '\n') return line;
      if (line.size() < kLongestAnswer) line += static_cast<char>(c);
    }
    if (!line.empty()) return line;
    return std::nullopt;
  }

  std::FILE* file_;
};

}  // namespace

std::optional<std::string> AskCaptchaText(const std::string& picturePath, const std::string& question,
                                          const std::optional<ScriptedAnswer>& scriptedAnswer,
                                          const std::string& heading) {
  // The picture came from the network: one that does not decode is not asked about, and the
  // plug-in posts nothing.
  const DecodedPicture decoded = ReadPicture(picturePath);
  if (!decoded.refusal.empty()) {
    Say("refused the captcha picture " + picturePath + ": " + decoded.refusal + "; nothing is posted");
    return std::nullopt;
  }
  Terminal terminal;
  // One column to spare: a picture as wide as the window would wrap; and two lines for the path
  // and the question, so that the picture's top stays in sight.
  const auto showPicture = [&] {
    const int columns = std::min(terminal.Columns() - 1, kPictureColumns);
    const int lines = std::min(terminal.Rows() - 2 - (heading.empty() ? 0 : 1), kPictureLines);
    if (!heading.empty()) terminal.Write(Shown(heading) + "\n");
    terminal.Write(TerminalPicture(decoded.picture, columns, lines) + "(" + Shown(picturePath) + ")\n");
  };
  if (scriptedAnswer) {
    const std::string answer = Trim(scriptedAnswer->text);
    if (terminal) {
      showPicture();
      terminal.Write(Shown(question) + " " + Shown(answer) + "\n");
    }
    Say("captcha answered from " + scriptedAnswer->source + ": " + Cut(answer, 100));
    return answer;
  }
  if (!terminal) {
    // An empty answer would be posted and judged wrong: none is posted.
    Say("no terminal to ask for the captcha (give --captcha-answer with one link, or run on a terminal); "
        "nothing is posted");
    return std::nullopt;
  }
  showPicture();
  for (;;) {
    const std::optional<std::string> answer = terminal.Ask(Shown(question) + " ");
    if (!answer) {
      terminal.Write("\n");
      Say("the captcha prompt was cancelled; nothing is posted");
      return std::nullopt;
    }
    if (const std::string typed = Trim(*answer); !typed.empty()) return typed;
  }
}

OptionChoices AskOptions(const std::string& form) {
  std::istringstream lines(form);
  std::string window;
  std::getline(lines, window);
  std::vector<Checkbox> boxes;
  for (std::string element; std::getline(lines, element);)
    if (Field(element, "type") == "checkbox")
      boxes.push_back({Field(element, "caption"), Field(element, "name"), Field(element, "value") != "0"});

  // Typed on a terminal, the checklist belongs there: standard error may go to a file.
  const bool typed = ::isatty(STDIN_FILENO);
  Terminal terminal;
  const bool onTerminal = typed && terminal;
  const auto show = [&](const std::string& text) {
    if (onTerminal) {
      terminal.Write(text);
    } else {
      std::cerr << text << std::flush;
    }
  };
  const auto note = [&](const std::string& line) {
    if (onTerminal) {
      terminal.Write("zelvo-host: " + Shown(line) + "\n");
    } else {
      Say(line);
    }
  };
  show(Shown(Field(window, "caption")) + "\n" +
       "A ticked box allows the mirror; untick the mirrors the plug-in should avoid.\n");
  while (true) {
    std::string list;
    for (std::size_t i = 0; i < boxes.size(); ++i)
      list += "  " + std::to_string(i + 1) + ". [" + (boxes[i].checked ? 'x' : ' ') + "] " +
              Shown(boxes[i].caption) + "\n";
    show(list + "Numbers toggle, an empty line saves, q cancels: ");
    std::string command;
    const bool read = static_cast<bool>(std::getline(std::cin, command));
    if (command.ends_with('\r')) command.pop_back();  // a line typed elsewhere
    if (read && !typed) show(Shown(command) + "\n");  // what a terminal would echo
    if (!read) {
      show("\n");
      return {{}, "the input ended before the empty line that saves"};
    }
    if (command == "q") return {{}, "the form was cancelled"};
    if (command.empty()) break;
    std::istringstream words(command);
    for (std::string word; words >> word;) {
      std::size_t n = 0;
      std::istringstream number(word);
      if (number >> n && number.eof() && n >= 1 && n <= boxes.size())
        boxes[n - 1].checked = !boxes[n - 1].checked;
      else
        note("ignored \"" + word + "\": not a number from 1 to " + std::to_string(boxes.size()));
    }
  }
  std::string answer;
  for (const Checkbox& box : boxes) {
    if (!answer.empty()) answer += '\n';
    answer += box.name + "=" + (box.checked ? "1" : "0");
  }
  return {answer, std::nullopt};
}

}  // namespace zelvo::host

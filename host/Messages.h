// The one way zelvo-host speaks to the user about itself: a line on standard error that starts
// with its name. The job log and the answers have their own streams.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

namespace zelvo::host {

// The length of the well-formed UTF-8 letter of two to four bytes at `at`, or 0.
inline std::size_t Utf8LetterAt(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) -> unsigned char {
    return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0;
  };
  const unsigned char lead = byte(0);
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  // The second byte's range rules out overlong forms, surrogates and what lies past U+10FFFF.
  const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  if (lead < 0xC2 || lead > 0xF4 || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return length;
}

// Text from the network, the plug-in or the command line, made safe for a terminal: a control
// byte (C0, DEL, and UTF-8's C1 range) and a byte that is no part of a UTF-8 letter (a terminal may
// read 0x9B as a control) are shown as \xHH, a backslash as "\\" only where it could be read as
// such an escape. Everything else, Cyrillic included, stays as it is. For a text that stands
// between quotes (`quoted`), every quote and backslash is escaped too.
inline std::string Shown(std::string_view text, bool quoted = false) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const bool c1 = byte == 0xC2 && at + 1 < text.size() &&
                    static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[at + 1]) <= 0x9F;
    if (const std::size_t letter = byte >= 0x80 && !c1 ? Utf8LetterAt(text, at) : 0; letter > 0) {
      shown.append(text.substr(at, letter));
      at += letter - 1;
    } else if (byte < 0x20 || byte >= 0x7F || c1) {
      char code[12];
      if (c1) {
        std::snprintf(code, sizeof code, "\\xc2\\x%02x", static_cast<unsigned char>(text[++at]));
      } else {
        std::snprintf(code, sizeof code, "\\x%02x", byte);
      }
      shown += code;
    } else if (quoted && (byte == '"' || byte == '\\')) {
      shown += '\\';
      shown += static_cast<char>(byte);
    } else if (byte == '\\' && at + 1 < text.size() && text[at + 1] == 'x') {
      shown += "\\\\";
    } else {
      shown += static_cast<char>(byte);
    }
  }
  return shown;
}

// Opens /dev/null in the place of each standard descriptor (0, 1, 2) that the program was started
// without, so that the first file or socket opened later cannot take its number and receive the
// program's output; whether standard output was one of them.
inline bool StandInForClosedDescriptors() {
  bool outputClosed = false;
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      ::open("/dev/null", O_RDWR);  // takes the lowest free descriptor: this one
      outputClosed = outputClosed || fd == STDOUT_FILENO;
    }
  return outputClosed;
}

// An answer on standard output: byte for byte for a program that reads it, shown escaped to a
// person at a terminal.
inline void PrintAnswer(std::string_view text) {
  static const bool terminal = ::isatty(STDOUT_FILENO) == 1;
  std::cout << (terminal ? Shown(text) : std::string(text)) << "\n" << std::flush;
}

// The last line said, as it was given: a job of a list names its end with it.
inline std::string& LastSaid() {
  static std::string line;
  return line;
}

// Every line goes through Shown: whatever it quotes cannot move the cursor or retitle a window.
inline void Say(std::string_view line) {
  LastSaid().assign(line);
  std::cerr << "zelvo-host: " << Shown(line) << "\n" << std::flush;
}

}  // namespace zelvo::host

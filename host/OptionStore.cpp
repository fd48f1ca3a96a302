#include "OptionStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "Encoding.h"
#include "Files.h"
#include "Folders.h"
#include "Session.h"

namespace zelvo::host {
namespace {

// The UTF-8 form of each Windows-1251 byte, empty for the byte that has none (0x98).
const std::array<std::string, 256>& Utf8OfBytes() {
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> utf8;
    for (int b = 0; b < 256; ++b) {
      const std::string one(1, static_cast<char>(b));
      const std::string converted = Utf8FromAnsi(one);
      utf8[static_cast<std::size_t>(b)] = b != '?' && converted == "?" ? "" : converted;
    }
    return utf8;
  }();
  return table;
}

std::string Hex(unsigned char byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 15]};
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Blanks and tabs at either end are the file's layout, not the text's: the text's own are
// escaped.
std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") + 1 - first);
}

struct Line {
  std::string text;
  std::string section;              // the section the line belongs to (its text, in Windows-1251)
  std::optional<std::string> name;  // the name of a key line
};

std::optional<std::string> SectionOf(const std::string& trimmed) {
  if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']') return std::nullopt;
  return UnescapeOptionText(trimmed.substr(1, trimmed.size() - 2));
}

std::vector<Line> Load() {
  std::vector<Line> lines;
  std::ifstream in(TheSession().optionFile, std::ios::binary);
  std::string section;
  for (std::string text; std::getline(in, text);) {
    const std::string trimmed = Trim(text);
    Line line{text, section, std::nullopt};
    if (const std::optional<std::string> header = SectionOf(trimmed)) {
      section = *header;
      line.section = section;
    } else if (!trimmed.empty() && trimmed[0] != ';' && trimmed[0] != '#' &&
               trimmed.find('=') != std::string::npos) {
      line.name = UnescapeOptionText(Trim(trimmed.substr(0, trimmed.find('='))));
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string ErrnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

// Writes the lines to a temporary file beside the store and puts it in the store's place.
std::optional<std::string> Save(const std::vector<Line>& lines) {
  std::string text;
  for (const Line& line : lines) text += line.text + "\n";
  struct stat existing {};
  TemporaryFile file(
      TheSession().optionFile + ".XXXXXX",
      ::stat(TheSession().optionFile.c_str(), &existing) == 0 ? existing.st_mode & 07777 : 0644);
  if (file.fd() < 0) return ErrnoText("cannot create a file beside " + TheSession().optionFile);
  if (!WriteAll(file.fd(), text.data(), text.size()) || !file.Close())
    return ErrnoText("cannot write " + file.path());
  if (::rename(file.path().c_str(), TheSession().optionFile.c_str()) != 0)
    return ErrnoText("cannot replace " + TheSession().optionFile);
  file.Release();
  return std::nullopt;
}

}  // namespace

std::string DefaultOptionFile() { return ConfigFolder() + "/options.ini"; }

void UseOptionFile(std::string path) { TheSession().optionFile = std::move(path); }
const std::string& OptionFile() { return TheSession().optionFile; }

// Escapes: \\ \n \r \t, \xHH for the other control bytes, for the byte without a Unicode form,
// for a blank at either end, and in names (and sections) for "=", "[" and "]" and a leading
// ";" or "#". Everything else is the byte's character in UTF-8.
std::string EscapeOptionText(const std::string& ansi, bool isName) {
  std::string out;
  for (std::size_t i = 0; i < ansi.size(); ++i) {
    const auto b = static_cast<unsigned char>(ansi[i]);
    const bool atEnd = i == 0 || i + 1 == ansi.size();
    if (b == '\\') {
      out += "\\\\";
    } else if (b == '\n') {
      out += "\\n";
    } else if (b == '\r') {
      out += "\\r";
    } else if (b == '\t') {
      out += "\\t";
    } else if (b < 0x20 || b == 0x7F || (b == ' ' && atEnd) || Utf8OfBytes()[b].empty() ||
               (isName && (b == '=' || b == '[' || b == ']' || (i == 0 && (b == ';' || b == '#'))))) {
      out += Hex(b);
    } else {
      out += Utf8OfBytes()[b];
    }
  }
  return out;
}

std::string UnescapeOptionText(const std::string& line) {
  std::string out;
  std::string plain;  // UTF-8 not yet converted
  const auto flush = [&] {
    out += AnsiFromUtf8(plain);
    plain.clear();
  };
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\' || i + 1 == line.size()) {
      plain += line[i];
      continue;
    }
    const char kind = line[i + 1];
    const char simple = kind == '\\'  ? '\\'
                        : kind == 'n' ? '\n'
                        : kind == 'r' ? '\r'
                        : kind == 't' ? '\t'
                                      : 0;
    if (simple) {
      flush();
      out += simple;
      ++i;
    } else if (kind == 'x' && i + 3 < line.size() && HexDigit(line[i + 2]) >= 0 &&
               HexDigit(line[i + 3]) >= 0) {
      flush();
      out += static_cast<char>(HexDigit(line[i + 2]) * 16 + HexDigit(line[i + 3]));
      i += 3;
    } else {
      plain += line[i];  // a backslash written by hand stays
    }
  }
  flush();
  return out;
}

std::optional<std::string> ReadOption(const std::string& section, const std::string& name) {
  for (const Line& line : Load())
    if (line.section == section && line.name == name) {
      const std::string trimmed = Trim(line.text);
      return UnescapeOptionText(Trim(trimmed.substr(trimmed.find('=') + 1)));
    }
  return std::nullopt;
}

std::optional<std::string> WriteOption(const std::string& section, const std::string& name,
                                       const std::string& value) {
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(TheSession().optionFile).parent_path(), ignored);
  // The lock is a file of its own: the store itself is replaced by every save.
  const std::string lockFile = TheSession().optionFile + ".lock";
  const int lock = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0) return ErrnoText("cannot create " + lockFile);
  while (::flock(lock, LOCK_EX) != 0)
    if (errno != EINTR) {
      const std::string why = ErrnoText("cannot lock " + lockFile);
      ::close(lock);
      return why;
    }

  std::vector<Line> lines = Load();
  const std::string entry = EscapeOptionText(name, true) + "=" + EscapeOptionText(value, false);
  bool written = false;
  std::optional<std::size_t> sectionEnd;
  for (std::size_t i = 0; i < lines.size() && !written; ++i) {
    if (lines[i].section != section) continue;
    sectionEnd = i + 1;
    if (lines[i].name == name) {
      lines[i].text = entry;
      written = true;
    }
  }
  if (!written) {
    if (!sectionEnd) {
      lines.push_back({"[" + EscapeOptionText(section, true) + "]", section, std::nullopt});
      sectionEnd = lines.size();
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*sectionEnd), {entry, section, name});
  }
  std::optional<std::string> failure = Save(lines);
  ::close(lock);  // and with it the lock
  return failure;
}

}  // namespace zelvo::host

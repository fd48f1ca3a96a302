#include "OptionStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "Encoding.h"
#include "Files.h"
#include "Folders.h"
#include "Messages.h"
#include "Text.h"

namespace zelvo::host {
namespace {

// The options file as read once per run (OptionStore.cpp): one line each, without its line end.
struct OptionLine {
  std::string text;
  std::string end;                  // "\n", "\r\n", or "" for a last line without one
  std::string section;              // the section the line belongs to (Windows-1251)
  std::optional<std::string> name;  // the name of a key line (Windows-1251)
};
struct OptionCache {
  bool read = false;
  std::vector<OptionLine> lines;
  std::optional<std::string> unreadable;  // why the file could not be read
  bool told = false;                      // and that the user has been told so
};

// The run's options file, what was read of it, and what the plug-in asked to store since the
// last save.
std::string g_file;
OptionCache g_cache;
OptionSaves g_saves;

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

// Windows compares section and key names without letter case: ASCII's, and the Russian letters
// of Windows-1251.
char Folded(char c) {
  const auto b = static_cast<unsigned char>(c);
  if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDF)) return static_cast<char>(b + 0x20);
  if (b == 0xA8) return static_cast<char>(0xB8);  // Ё
  return c;
}

// "[name]", which may be followed by a comment; the byte-order mark is gone by now.
std::optional<std::string> SectionOf(const std::string& trimmed) {
  const std::size_t close = trimmed.find(']');
  if (trimmed.empty() || trimmed.front() != '[' || close == std::string::npos) return std::nullopt;
  return UnescapeOptionText(trimmed.substr(1, close - 1));
}

std::vector<OptionLine> Parse(const std::string& text) {
  std::vector<OptionLine> lines;
  std::string section;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t feed = text.find('\n', at);
    OptionLine line;
    if (feed == std::string::npos) {
      line.text = text.substr(at);
      at = text.size();
    } else {
      const bool crlf = feed > at && text[feed - 1] == '\r';
      line.text = text.substr(at, feed - at - (crlf ? 1 : 0));
      line.end = crlf ? "\r\n" : "\n";
      at = feed + 1;
    }
    std::string trimmed = Trim(line.text);
    if (lines.empty() && trimmed.starts_with("\xEF\xBB\xBF")) trimmed = Trim(trimmed.substr(3));
    if (const std::optional<std::string> header = SectionOf(trimmed)) {
      section = *header;
    } else if (!trimmed.empty() && trimmed[0] != ';' && trimmed[0] != '#' &&
               trimmed.find('=') != std::string::npos) {
      line.name = UnescapeOptionText(Trim(trimmed.substr(0, trimmed.find('='))));
    }
    line.section = section;
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string ErrnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

struct Loaded {
  std::vector<OptionLine> lines;
  std::optional<std::string> problem;
};

// Reads the file with a bound: a FIFO, a device or a folder in its place is refused, not read
// (opening does not wait for a FIFO's writer). A missing file is an empty one.
Loaded LoadFile(const std::string& path) {
  const BoundedRead read = ReadRegularFile(path, kMaxOptionFile);
  if (read.outcome == BoundedRead::kRead) return {Parse(read.bytes), std::nullopt};
  if (read.outcome == BoundedRead::kCannotOpen && (read.error == ENOENT || read.error == ENOTDIR)) return {};
  return {{}, "cannot read " + path + ": " + WhyNotRead(read, kMaxOptionFile)};
}

// The file's own line end for new lines: that of its first line that has one.
std::string LineEnd(const std::vector<OptionLine>& lines) {
  for (const OptionLine& line : lines)
    if (!line.end.empty()) return line.end;
  return "\n";
}

void Apply(std::vector<OptionLine>& lines, const OptionWrite& write) {
  const std::string newline = LineEnd(lines);
  const std::string entry = EscapeOptionText(write.name, true) + "=" + EscapeOptionText(write.value, false);
  std::optional<std::size_t> sectionEnd;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!SameOptionName(lines[i].section, write.section)) continue;
    sectionEnd = i + 1;
    if (lines[i].name && SameOptionName(*lines[i].name, write.name)) {
      // As Windows does, the key keeps the spelling it has in the file; only its value changes.
      lines[i].text = EscapeOptionText(*lines[i].name, true) + "=" + EscapeOptionText(write.value, false);
      return;
    }
  }
  if (!sectionEnd) {
    if (!lines.empty() && lines.back().end.empty()) lines.back().end = newline;
    lines.push_back(
        {"[" + EscapeOptionText(write.section, true) + "]", newline, write.section, std::nullopt});
    sectionEnd = lines.size();
  }
  OptionLine& before = lines[*sectionEnd - 1];
  if (before.end.empty()) before.end = newline;
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*sectionEnd),
               {entry, newline, before.section, write.name});
}

// The file that a save replaces: a symbolic link's target, as an editor writes through a link.
std::string SaveTarget(const std::string& path) {
  std::string at = path;
  for (int hop = 0; hop < 40; ++hop) {
    char target[4096];
    const ssize_t size = ::readlink(at.c_str(), target, sizeof target);
    if (size < 0 || static_cast<std::size_t>(size) == sizeof target) break;
    const std::string link(target, static_cast<std::size_t>(size));
    at = link.starts_with('/') ? link : (std::filesystem::path(at).parent_path() / link).string();
  }
  return at;
}

// Writes the lines to a temporary file beside the target and puts it in the target's place; a new
// file keeps the mode of the one it replaces.
std::optional<std::string> Save(const std::string& target, const std::vector<OptionLine>& lines) {
  std::string text;
  for (const OptionLine& line : lines) text += line.text + line.end;
  struct stat existing {};
  if (!WriteWholeFile(target, text, ::stat(target.c_str(), &existing) == 0 ? existing.st_mode & 07777 : 0644))
    return ErrnoText("cannot write " + target);
  return std::nullopt;
}

// Why a file the user named cannot be saved for want of its folder, when it is not there: saving
// would need it made, and a folder named by mistake is not one to make. The default folder is
// made when it is missing.
std::optional<std::string> MissingFolder() {
  const std::filesystem::path folder = std::filesystem::path(SaveTarget(g_file)).parent_path();
  std::error_code error;
  if (g_file == DefaultOptionFile() || folder.empty() || std::filesystem::is_directory(folder, error))
    return std::nullopt;
  return "there is no folder " + folder.string() + " for " + g_file;
}

OptionCache& Cache() {
  OptionCache& cache = g_cache;
  if (!cache.read) {
    Loaded loaded = LoadFile(g_file);
    cache.lines = std::move(loaded.lines);
    cache.unreadable = std::move(loaded.problem);
    cache.read = true;
  }
  return cache;
}

}  // namespace

std::string DefaultOptionFile() {
  const std::string folder = ConfigFolder();
  return folder.empty() ? folder : folder + "/options.ini";
}

void UseOptionFile(std::string path) {
  g_file = std::move(path);
  g_cache = {};
}
const std::string& OptionFile() { return g_file; }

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

std::optional<std::string> OptionFileProblem() {
  if (Cache().unreadable) return Cache().unreadable;
  if (std::optional<std::string> missing = MissingFolder()) return missing;
  return std::nullopt;
}

std::optional<std::string> ReadOption(const std::string& section, const std::string& name) {
  OptionCache& cache = Cache();
  if (cache.unreadable && !cache.told) {
    cache.told = true;
    Say(*cache.unreadable + "; the plug-in's defaults are used");
  }
  for (const OptionLine& line : cache.lines)
    if (line.name && SameOptionName(line.section, section) && SameOptionName(*line.name, name)) {
      const std::string trimmed = Trim(line.text);
      return UnescapeOptionText(Trim(trimmed.substr(trimmed.find('=') + 1)));
    }
  return std::nullopt;
}

void CancelOptions(const std::string& why) { g_saves.cancelled = why; }

OptionSaves TakeOptionSaves() { return std::exchange(g_saves, {}); }

void StageOption(const OptionWrite& write) {
  g_saves.pending.push_back(write);
  Apply(Cache().lines, write);
}

std::optional<std::string> SaveOptions(const std::vector<OptionWrite>& writes) {
  const std::string target = SaveTarget(g_file);
  if (std::optional<std::string> missing = MissingFolder()) return missing;
  if (g_file == DefaultOptionFile()) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(target).parent_path(), ignored);
  }
  // The lock is a file of its own: the store itself is replaced by every save.
  const std::string lockFile = target + ".lock";
  const int lock = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0) return ErrnoText("cannot create " + lockFile);
  while (::flock(lock, LOCK_EX) != 0)
    if (errno != EINTR) {
      const std::string why = ErrnoText("cannot lock " + lockFile);
      ::close(lock);
      return why;
    }
  // Read again under the lock: another run may have saved since this one first read.
  Loaded loaded = LoadFile(target);
  std::optional<std::string> failure = loaded.problem;
  if (!failure) {
    for (const OptionWrite& write : writes) Apply(loaded.lines, write);
    failure = Save(target, loaded.lines);
  }
  ::close(lock);  // and with it the lock
  if (failure) return failure;
  OptionCache& cache = g_cache;
  cache.lines = std::move(loaded.lines);
  cache.unreadable.reset();
  cache.read = true;
  return std::nullopt;
}

bool SameOptionName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Folded(a[i]) != Folded(b[i])) return false;
  return true;
}

}  // namespace zelvo::host

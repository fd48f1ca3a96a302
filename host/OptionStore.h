// The plug-in's options in an INI file, read the way Windows reads one: a byte-order mark, a
// comment after a section's "]" and the letter case of section and key names do not matter. It
// is read once per run (an edit by hand between runs counts) and written back whole, once per
// export call. Names and values are the plug-in's Windows-1251 bytes and come back byte for byte:
// the file holds them in UTF-8, with escapes for what an INI line cannot hold (see
// OptionStore.cpp). Lines the plug-in did not write, keys and sections added by hand, and the
// file's own line ends stay.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace zelvo::host {

// One SetOption: texts in Windows-1251.
struct OptionWrite {
  std::string section, name, value;
};

// What one export call asked to store, committed together when it returns (one replacement of
// the file, so that a failure or a run at the same time never leaves half of the choices); and
// why the options form ended without choices, when it did.
struct OptionSaves {
  std::vector<OptionWrite> pending;
  std::optional<std::string> cancelled;
};

// Larger files are refused: an options file is a few hundred bytes.
inline constexpr std::size_t kMaxOptionFile = 1 << 20;

// $XDG_CONFIG_HOME/zelvo-host/options.ini, or ~/.config/zelvo-host/options.ini; empty when there
// is no such folder (Folders.h).
std::string DefaultOptionFile();

// Sets the file and forgets what was read of the last one.
void UseOptionFile(std::string path);
const std::string& OptionFile();

// Why the file cannot be read (not a regular file, too large, no permission) or saved (the folder of
// a file the user named is not there), or nothing; a missing file is an empty one.
std::optional<std::string> OptionFileProblem();

// Texts in Windows-1251. A file that cannot be read holds nothing; the first read says so.
std::optional<std::string> ReadOption(const std::string& section, const std::string& name);

// The options form ended without choices, for this reason.
void CancelOptions(const std::string& why);

// What the plug-in asked to store since the last call, and why the form ended without choices
// when it did; the export's writes are saved together when it returns.
OptionSaves TakeOptionSaves();

// Remembers a write for SaveOptions; reads see it at once.
void StageOption(const OptionWrite& write);

// The writes as one locked read-modify-write, saved through a temporary file beside the file
// (beside a symbolic link's target, which keeps the link) and a rename, so that runs at the same
// time never write back a stale copy of each other's keys and a failure leaves the file as it
// was. A file that cannot be read is not replaced. On failure, why, in UTF-8.
std::optional<std::string> SaveOptions(const std::vector<OptionWrite>& writes);

// Whether two section or key names (Windows-1251) are the same name, as Windows compares them:
// without letter case, ASCII's and the Russian letters'.
bool SameOptionName(const std::string& a, const std::string& b);

// The escaped form of a text (Windows-1251) for a line of the file, and back.
std::string EscapeOptionText(const std::string& ansi, bool isName);
std::string UnescapeOptionText(const std::string& line);

}  // namespace zelvo::host

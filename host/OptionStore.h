// The plug-in's options in an INI file, read anew for every lookup so that an edit by hand
// between jobs counts. Names and values are the plug-in's Windows-1251 bytes and come back byte
// for byte: the file holds them in UTF-8, with escapes for what an INI line cannot hold (see
// OptionStore.cpp). Lines the plug-in did not write, keys and sections added by hand, stay.
#pragma once

#include <optional>
#include <string>

namespace zelvo::host {

// $XDG_CONFIG_HOME/zelvo-host/options.ini, or ~/.config/zelvo-host/options.ini.
std::string DefaultOptionFile();

void UseOptionFile(std::string path);
const std::string& OptionFile();

// Texts in Windows-1251.
std::optional<std::string> ReadOption(const std::string& section, const std::string& name);

// One locked read-modify-write, saved through a temporary file and a rename, so that runs at the
// same time never write back a stale copy of each other's keys. On failure, why, in UTF-8.
std::optional<std::string> WriteOption(const std::string& section, const std::string& name,
                                       const std::string& value);

// The escaped form of a text (Windows-1251) for a line of the file, and back.
std::string EscapeOptionText(const std::string& ansi, bool isName);
std::string UnescapeOptionText(const std::string& line);

}  // namespace zelvo::host

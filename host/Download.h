// Downloads as a download manager makes them, losing nothing: the body goes into a temporary
// file of its own in the folder, which then takes a free name without ever replacing a file.
#pragma once

#include <optional>
#include <string>

#include "PluginLibrary.h"

namespace zelvo::host {

// Why the folder cannot take downloads (it is created when missing), or nothing.
std::optional<std::string> CheckFolder(const std::string& folder);

// The name of the file at the direct link: the answer's "#/" name (UTF-8), else the last
// segment of the address, else "download"; never a path.
std::string DownloadName(const std::string& answerName, const std::string& address);

// Moves `from` to `folder/name`, or to the first free name after it ("name_1.ext", ...), never
// replacing a file. The path it took, or nothing (with errno set).
std::optional<std::string> MoveToFreeName(const std::string& from, const std::string& folder,
                                          const std::string& name);

// Downloads the address into the folder under the name, lets the plug-in's success hook name
// the file, and says where it was saved. Throws a Failure when nothing was saved; the temporary
// file is gone by then.
void DownloadFile(const Plugin& plugin, const std::string& address, const std::string& folder,
                  const std::string& name);

}  // namespace zelvo::host

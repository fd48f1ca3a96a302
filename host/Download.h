// Downloads as a download manager makes them, losing nothing: the body goes into a temporary
// file of its own in the folder, which then takes a free name without ever replacing a file.
// Between the two, the resolve command lets the success hook name it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "DownloadNames.h"
#include "Files.h"

namespace zelvo::host {

// Why the folder cannot take downloads (it is created when missing), or nothing.
std::optional<std::string> CheckFolder(const std::string& folder);

// The body of the address, streamed into a temporary file of its own in the folder, closed.
// Throws a Failure with kNotSaved, the file gone, when the download fails.
std::unique_ptr<TemporaryFile> FetchFile(const std::string& address, const std::string& folder);

// Moves the file to folder/name, or to the first free name after it, and says where it was
// saved. A name the file system refuses gives a plain one ("download"), and a folder that takes
// none leaves the file under its temporary name: either way a Failure with kNotSaved says where
// the data is. The data is never removed. The path it was saved at.
std::string KeepFile(TemporaryFile& file, const std::string& folder, const std::string& name);

}  // namespace zelvo::host

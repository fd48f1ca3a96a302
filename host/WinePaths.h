// File names between this machine and the DLL, which runs under Wine and sees drive letters.
// Drive Z: is the root of this machine's tree in every Wine prefix; other drives are what the
// prefix's dosdevices links point at.
#pragma once

#include <string>

namespace zelvo::host {

// "/home/u/f.gif" -> "Z:\home\u\f.gif"; a relative path only changes its separators.
std::string DosPath(const std::string& path);

// "Z:\home\u\f.gif" -> "/home/u/f.gif", "C:\x" -> the prefix's drive_c/x; a path without a
// drive letter only changes its separators.
std::string UnixPath(const std::string& path, const std::string& prefix);

}  // namespace zelvo::host

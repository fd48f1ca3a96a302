// File names that the DLL, under Wine, hands back to this machine (hostkit::DosPath goes the
// other way). Drive Z: is the root of this machine's tree in every Wine prefix; other drives are
// what the prefix's dosdevices links point at.
#pragma once

#include <string>

namespace zelvo::host {

// "Z:\home\u\f.gif" -> "/home/u/f.gif", "C:\x" -> the prefix's drive_c/x; a path without a
// drive letter only changes its separators.
std::string UnixPath(const std::string& path, const std::string& prefix);

}  // namespace zelvo::host

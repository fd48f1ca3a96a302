// File names crossing between this machine and the DLL under Wine. Drive Z: is the root of this
// machine's tree in every Wine prefix; every drive is what the prefix's dosdevices links point at.
// A path that has no exact counterpart on the other side is refused, never guessed at: the host
// confines the plug-in's files by their unix paths, so those must be what the DLL meant.
#pragma once

#include <string>

namespace zelvo::host {

// A translated path, or why there is none.
struct Translation {
  std::string path;
  std::string problem;  // empty when `path` is the translation
};

// "Z:\home\u\f.gif" -> "/home/u/f.gif", "C:\x" -> the prefix's drive_c/x. "." and ".." are
// resolved as Windows resolves them, never above the drive's root. Refused: a path without a
// drive, a drive-relative one ("Z:x"), a network path ("\\server\share"), and a drive that the
// prefix does not define.
Translation UnixPath(const std::string& path, const std::string& prefix);

// "/home/u/f.gif" -> "Z:\home\u\f.gif"; a relative path only changes separators. Refused: a
// backslash in the name, which Windows reads as a separator, so the DLL would name another file.
Translation WindowsPath(const std::string& path);

}  // namespace zelvo::host

// The name a download takes: from the answer, the address or the success hook's proposal, and
// never a path.
#pragma once

#include <string>

namespace zelvo::host {

// The name of the file at the direct link: the answer's "#/" name (UTF-8), else the last
// segment of the address, else "download"; never a path.
std::string DownloadName(const std::string& answerName, const std::string& address);

// The name made safe to create in a folder: "/" and control bytes become "_", so does a leading
// "." (a hidden file), and an empty name, "." or ".." becomes "download".
std::string PlainName(const std::string& name);

// The final name of a path the plug-in proposed (with "/" or a backslash for folders), made plain; empty
// when the proposal names no file (it ends in a separator, ".", ".." or blanks alone). The folder it
// names is never used.
std::string FinalName(const std::string& proposal);

}  // namespace zelvo::host

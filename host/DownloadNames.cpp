#include "DownloadNames.h"

namespace zelvo::host {

std::string DownloadName(const std::string& answerName, const std::string& address) {
  std::string name = answerName;
  if (name.empty()) {
    std::string path = address.substr(0, address.find_first_of("?#"));
    const std::size_t scheme = path.find("://");
    path = scheme == std::string::npos ? path : path.substr(scheme + 3);
    const std::size_t slash = path.rfind('/');
    name = slash == std::string::npos ? "" : path.substr(slash + 1);
  }
  return PlainName(name);
}

std::string PlainName(const std::string& name) {
  std::string plain = name;
  // A control byte is legal here but not on Windows, and no one can type it: it becomes "_".
  for (char& c : plain)
    if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
  if (plain.empty() || plain == "." || plain == "..") return "download";
  // A name that starts with "." is a hidden file, and in a home folder may be one the shell runs
  // (".bash_login"): as browsers do, the dot becomes "_".
  if (plain.front() == '.') plain.front() = '_';
  return plain;
}

std::string FinalName(const std::string& proposal) {
  // A proposal from a Windows plug-in ends its folders with a backslash, a native one's with "/".
  const std::size_t separator = proposal.find_last_of("/\\");
  const std::string last = separator == std::string::npos ? proposal : proposal.substr(separator + 1);
  // "." and ".." name a folder, and blanks alone no one can see: the answer's name stays.
  if (last == "." || last == ".." || last.find_first_not_of(' ') == std::string::npos) return {};
  return PlainName(last);
}

}  // namespace zelvo::host

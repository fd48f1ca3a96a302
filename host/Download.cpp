#include "Download.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "Encoding.h"
#include "Failure.h"
#include "Files.h"
#include "Http.h"
#include "Messages.h"

namespace zelvo::host {
namespace {

std::string Why() { return std::strerror(errno); }

// The pattern and mode of a download's file in the folder: the mode of any new file.
std::string DownloadPattern(const std::string& folder) { return folder + "/.zelvo-download-XXXXXX"; }
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::optional<std::string> CheckFolder(const std::string& folder) {
  if (std::filesystem::exists(folder) && !std::filesystem::is_directory(folder)) return "not a folder";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (!std::filesystem::is_directory(folder))
    return error ? error.message() : std::string("there is a file of that name");
  // Only a file written there tells: permissions say nothing to root, nor of a read-only mount.
  TemporaryFile probe(DownloadPattern(folder), NewFileMode());
  if (probe.fd() < 0) return Why();
  return std::nullopt;
}

std::string DownloadName(const std::string& answerName, const std::string& address) {
  std::string name = answerName;
  if (name.empty()) {
    std::string path = address.substr(0, address.find_first_of("?#"));
    const std::size_t scheme = path.find("://");
    path = scheme == std::string::npos ? path : path.substr(scheme + 3);
    const std::size_t slash = path.rfind('/');
    name = slash == std::string::npos ? "" : path.substr(slash + 1);
  }
  for (char& c : name)
    if (c == '/' || c == '\0') c = '_';
  if (name.empty() || name == "." || name == "..") name = "download";
  return name;
}

std::unique_ptr<TemporaryFile> FetchFile(const std::string& address, const std::string& folder) {
  auto file = std::make_unique<TemporaryFile>(DownloadPattern(folder), NewFileMode());
  if (file->fd() < 0) throw Failure(kNotSaved, "cannot download into " + folder + ": " + Why());
  if (const std::string failure = DownloadInto(address, file->fd()); !failure.empty())
    throw Failure(kNotSaved, failure);
  if (!file->Close()) throw Failure(kNotSaved, "cannot write " + file->path() + ": " + Why());
  return file;
}

void KeepFile(TemporaryFile& file, const std::string& folder, const std::string& name) {
  const std::optional<std::string> saved = MoveToFreeName(file.path(), folder, name);
  if (!saved) throw Failure(kNotSaved, "cannot name the download " + folder + "/" + name + ": " + Why());
  file.Release();
  struct stat st {};
  if (::stat(saved->c_str(), &st) != 0)
    throw Failure(kNotSaved, "the download is not at " + *saved + ": " + Why());
  Say("saved " + *saved + " (" + std::to_string(st.st_size) + " bytes)");
}

}  // namespace zelvo::host

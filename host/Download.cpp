#include "Download.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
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
constexpr std::string_view kDownloadPrefix = ".zelvo-download-";
std::string DownloadPattern(const std::string& folder) {
  return folder + "/" + std::string(kDownloadPrefix) + "XXXXXX";
}

}  // namespace

std::optional<std::string> CheckFolder(const std::string& folder) {
  if (std::filesystem::exists(folder) && !std::filesystem::is_directory(folder)) return "not a folder";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (!std::filesystem::is_directory(folder))
    return error ? error.message() : std::string("there is a file of that name");
  // What a run killed in the middle of a download left (a later run's own file is locked).
  RemoveLeftovers(folder, kDownloadPrefix);
  // Only a file written there tells: permissions say nothing to root, nor of a read-only mount.
  TemporaryFile probe(DownloadPattern(folder), NewFileMode());
  // A folder of the kernel's (/proc/1) answers that no such file exists.
  if (probe.fd() < 0) return errno == ENOENT ? "it takes no new files (" + Why() + ")" : Why();
  return std::nullopt;
}

std::unique_ptr<TemporaryFile> FetchFile(const std::string& address, const std::string& folder) {
  auto file = std::make_unique<TemporaryFile>(DownloadPattern(folder), NewFileMode());
  if (file->fd() < 0) throw Failure(kNotSaved, "cannot download into " + folder + ": " + Why());
  // Locked while this run lives, until the file has its name: another run never takes it for a
  // dead run's leftover.
  ::flock(file->fd(), LOCK_EX);
  if (const std::string failure = DownloadInto(address, file->fd()); !failure.empty())
    throw Failure(kNotSaved, failure);
  if (!file->Sync()) throw Failure(kNotSaved, "cannot write " + file->path() + ": " + Why());
  return file;
}

std::string KeepFile(TemporaryFile& file, const std::string& folder, const std::string& name) {
  const std::string hidden = file.path();
  std::optional<std::string> saved = MoveToFreeName(hidden, folder, name);
  std::string refused;
  if (!saved) {
    // The file system refused the name itself: the data keeps a plain one rather than being lost.
    refused = "cannot name the download " + folder + "/" + name + ": " + Why();
    saved = MoveToFreeName(hidden, folder, "download");
  }
  // From here on the file stays, whatever happens, under the name it has.
  file.Release();
  if (!saved) throw Failure(kNotSaved, refused + "; the finished download stays at " + hidden);
  if (!refused.empty()) Say(refused);
  struct stat st {};
  if (::stat(saved->c_str(), &st) != 0)
    throw Failure(kNotSaved, "the download is not at " + *saved + ": " + Why());
  Say("saved " + *saved + " (" + std::to_string(st.st_size) + " bytes)");
  return *saved;
}

}  // namespace zelvo::host

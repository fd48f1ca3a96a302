#include "Files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "TempFiles.h"

namespace zelvo::host {
namespace {

// Renames without replacing: renameat2's RENAME_NOREPLACE, or a hard link and an unlink where the
// file system lacks it. Fails with EEXIST when the name is taken.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

// "name.ext" → "name_N.ext", ".profile" → "_N.profile", "name" → "name_N": the rule of the
// plug-in's own free names, so that both number a taken name alike.
std::string Numbered(const std::string& name, int n) {
  const std::size_t dot = name.rfind('.');
  const std::size_t cut = dot == std::string::npos ? name.size() : dot;
  return name.substr(0, cut) + "_" + std::to_string(n) + name.substr(cut);
}

}  // namespace

bool WriteAll(int fd, const char* data, std::size_t size) {
  for (std::size_t written = 0; written < size;) {
    const ssize_t n = ::write(fd, data + written, size - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  return true;
}

TemporaryFile::TemporaryFile(std::string pattern, mode_t mode) : path_(std::move(pattern)) {
  fd_ = tempfiles::Create(path_);
  if (fd_ < 0) {
    path_.clear();
    return;
  }
  ::fchmod(fd_, mode);  // mkstemp makes the file private
}

TemporaryFile::~TemporaryFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!path_.empty()) {
    ::unlink(path_.c_str());
    tempfiles::Forget(path_);
  }
}

void TemporaryFile::Release() {
  tempfiles::Forget(path_);
  path_.clear();
}

bool TemporaryFile::Close() {
  const bool synced = ::fsync(fd_) == 0;
  const int syncError = errno;
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  if (!synced) errno = syncError;
  return synced && closed;
}

std::optional<std::string> MoveToFreeName(const std::string& from, const std::string& folder,
                                          const std::string& name) {
  for (int n = 0; n < 10000; ++n) {
    const std::string to = folder + "/" + (n == 0 ? name : Numbered(name, n));
    if (RenameNoReplace(from, to)) return to;
    if (errno != EEXIST) return std::nullopt;
  }
  errno = EEXIST;
  return std::nullopt;
}

bool WriteWholeFile(const std::string& path, const std::string& content) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, content.data(), content.size());
  const int writeError = errno;
  const bool closed = ::close(fd) == 0;
  if (!written) errno = writeError;
  return written && closed;
}

}  // namespace zelvo::host

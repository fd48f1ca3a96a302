#include "Files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "TempFiles.h"

namespace zelvo::host {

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

}  // namespace zelvo::host

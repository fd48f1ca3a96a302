#include "Files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "TempFiles.h"

namespace zelvo::host {
namespace {

// Renames without replacing: renameat2's RENAME_NOREPLACE, or a hard link and an unlink where the
// file system lacks it, or, where it has no hard links either (a memory card's FAT through FUSE),
// a look at the name and a plain rename. Fails with EEXIST when the name is taken.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return true;
  }
  if (errno != EPERM && errno != EOPNOTSUPP) return false;
  // A file that another program puts at the name between the look and the rename is replaced:
  // the file system offers nothing narrower, and a name is free far more often than not.
  struct stat status {};
  if (::lstat(to.c_str(), &status) == 0) {
    errno = EEXIST;
    return false;
  }
  if (errno != ENOENT) return false;
  return ::rename(from.c_str(), to.c_str()) == 0;
}

// The longest name the folder's file system takes, in bytes.
std::size_t NameLimit(const std::string& folder) {
  const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

// The stem cut to `room` bytes, never inside a UTF-8 character.
std::string CutStem(const std::string& stem, std::size_t room) {
  std::size_t cut = std::min(room, stem.size());
  while (cut > 0 && cut < stem.size() && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
  return stem.substr(0, cut);
}

// "name.ext" → "name_N.ext", ".profile" → "_N.profile", "name" → "name_N": the rule of the
// plug-in's own free names, so that both number a taken name alike. N = 0 is the name itself.
// A name longer than the file system takes loses the end of its stem, never its extension.
std::string Numbered(const std::string& name, int n, std::size_t limit) {
  const std::size_t dot = name.rfind('.');
  // An "extension" as long as the limit is no extension: the cut falls on it as on a stem.
  const std::size_t cut = dot == std::string::npos || name.size() - dot > limit / 2 ? name.size() : dot;
  const std::string suffix = n == 0 ? "" : "_" + std::to_string(n);
  const std::string extension = name.substr(cut);
  const std::size_t fixed = suffix.size() + extension.size();
  return CutStem(name.substr(0, cut), limit > fixed ? limit - fixed : 0) + suffix + extension;
}

}  // namespace

std::string FitName(const std::string& folder, const std::string& name) {
  return Numbered(name, 0, NameLimit(folder));
}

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

bool TemporaryFile::Sync() { return ::fsync(fd_) == 0; }

void RemoveLeftovers(const std::string& folder, std::string_view prefix) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    struct stat status {};
    // Only a name as mkstemp makes it: the prefix and six letters or digits.
    const bool made = name.size() == prefix.size() + 6 && name.starts_with(prefix) &&
                      std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                                  [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
    if (!made || ::lstat(entry.path().c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        std::time(nullptr) - status.st_mtime < 60)
      continue;
    const int fd = ::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(entry.path().c_str());
    ::close(fd);
  }
}

std::optional<std::string> MoveToFreeName(const std::string& from, const std::string& folder,
                                          const std::string& name) {
  const std::size_t limit = NameLimit(folder);
  for (int n = 0; n < 10000; ++n) {
    const std::string to = folder + "/" + Numbered(name, n, limit);
    if (RenameNoReplace(from, to)) return to;
    if (errno != EEXIST) return std::nullopt;
  }
  errno = EEXIST;
  return std::nullopt;
}

BoundedRead ReadRegularFile(const std::string& path, std::size_t limit) {
  BoundedRead read;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {BoundedRead::kCannotOpen, {}, errno};
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    read = {BoundedRead::kCannotRead, {}, errno};
  } else if (!S_ISREG(status.st_mode)) {
    read = {BoundedRead::kNotRegular, {}, 0, status.st_mode & S_IFMT};
  } else if (static_cast<unsigned long long>(status.st_size) > limit) {
    read.outcome = BoundedRead::kTooLarge;
  } else {
    // In steps, so that a small file takes little; one byte past the limit tells a file that grew.
    for (std::size_t step = 64 << 10; read.bytes.size() <= limit; step *= 2) {
      const std::size_t had = read.bytes.size();
      read.bytes.resize(std::min(had + step, limit + 1));
      ssize_t got = 0;
      do got = ::read(fd, read.bytes.data() + had, read.bytes.size() - had);
      while (got < 0 && errno == EINTR);
      if (got < 0) {
        read = {BoundedRead::kCannotRead, {}, errno};
        break;
      }
      read.bytes.resize(had + static_cast<std::size_t>(got));
      if (got == 0) break;
    }
    if (read.bytes.size() > limit) read = {BoundedRead::kTooLarge, {}};
  }
  ::close(fd);
  return read;
}

std::string FileKind(mode_t type) {
  return S_ISDIR(type)                    ? "a folder"
         : S_ISFIFO(type)                 ? "a FIFO"
         : S_ISSOCK(type)                 ? "a socket"
         : S_ISCHR(type) || S_ISBLK(type) ? "a device"
                                          : "not a file";
}

std::string WhyNotRead(const BoundedRead& read, std::size_t limit) {
  if (read.outcome == BoundedRead::kNotRegular) return FileKind(read.type) + ", not a regular file";
  if (read.outcome == BoundedRead::kTooLarge) return "larger than " + std::to_string(limit >> 20) + " MiB";
  return std::strerror(read.error);
}

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool WriteWholeFile(const std::string& path, const std::string& content, std::optional<mode_t> mode) {
  // A new file beside the old, renamed over it: a reader never sees half a file, and a link
  // planted at the path is replaced, never written through.
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  TemporaryFile file(folder + "/.zelvo-write-XXXXXX", mode ? *mode : NewFileMode());
  if (file.fd() < 0) return false;
  if (!WriteAll(file.fd(), content.data(), content.size()) || !file.Close()) return false;
  if (::rename(file.path().c_str(), path.c_str()) != 0) return false;
  file.Release();
  return true;
}

int NewFileInPlace(const std::string& path, std::string_view content) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  TemporaryFile file((folder.empty() ? "/" : folder) + "/.zelvo-write-XXXXXX", S_IRUSR | S_IWUSR);
  if (file.fd() < 0) return -1;
  if (!content.empty() && (!WriteAll(file.fd(), content.data(), content.size()) || !file.Sync())) return -1;
  const int fd = ::fcntl(file.fd(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::rename(file.path().c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  file.Release();
  return fd;
}

}  // namespace zelvo::host

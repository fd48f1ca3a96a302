// Writing files so that nothing is lost or left behind: every byte written or a failure, and
// temporary files that go away unless they are moved into place.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zelvo::host {

// The name cut, at the end of its stem, to the length the folder's file system takes.
std::string FitName(const std::string& folder, const std::string& name);

// Writes all the bytes; false with errno set when a write fails.
bool WriteAll(int fd, const char* data, std::size_t size);

// The mode of a new file: 0666 less the umask.
mode_t NewFileMode();

// Writes the file whole through a temporary file renamed into place, replacing what was there
// (a symbolic link itself, not its target); false with errno set when any step fails. A new file
// takes `mode`, else NewFileMode().
bool WriteWholeFile(const std::string& path, const std::string& content, std::optional<mode_t> mode = {});

// A regular file read whole, without waiting and with a bound: what came, or why nothing did.
struct BoundedRead {
  enum Outcome { kRead, kCannotOpen, kNotRegular, kTooLarge, kCannotRead } outcome = kRead;
  std::string bytes;  // for kRead
  int error = 0;      // errno, for kCannotOpen and kCannotRead
  mode_t type = 0;    // the file's type, for kNotRegular
};

// Reads the file at `path` if it is a regular file of at most `limit` bytes. Opening does not
// wait (a FIFO's open waits for a writer), and a FIFO, a device or a folder is never read; a
// larger file is refused from its size, and one that grows past the limit while it is read.
BoundedRead ReadRegularFile(const std::string& path, std::size_t limit);

// What a file type that is not a regular file is, in words: "a folder", "a FIFO", ...
std::string FileKind(mode_t type);

// Why ReadRegularFile read nothing, in words: "a FIFO, not a regular file", "larger than 16 MiB"
// (the limit it was given), or the system's words.
std::string WhyNotRead(const BoundedRead& read, std::size_t limit);

// Moves `from` to `folder/name`, or to the first free name after it ("name_1.ext", ...), never
// replacing a file; a name too long for the file system is cut at the end of its stem. The path it took, or
// nothing (with errno set).
std::optional<std::string> MoveToFreeName(const std::string& from, const std::string& folder,
                                          const std::string& name);

// A file made by mkstemp from a pattern ending in "XXXXXX", with the given mode, removed when
// the object goes unless Release() says it has moved, and on any exit or signal before that
// (TempFiles.h).
class TemporaryFile {
 public:
  TemporaryFile(std::string pattern, mode_t mode);
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int fd() const { return fd_; }  // negative when the file could not be made (errno set)
  const std::string& path() const { return path_; }
  // Flushes to disk and closes the file; false with errno set when that fails.
  bool Close();
  // Flushes to disk and keeps the file open (a lock on it held); false with errno set.
  bool Sync();
  // The file has moved: nothing to remove.
  void Release();

 private:
  std::string path_;
  int fd_ = -1;
};

// A new file, for its owner's eyes only, made beside `path` and renamed into its place, so that a
// link there is replaced rather than written through and a hard link's other name keeps its file.
// It holds `content`, on the disk before the rename, or nothing. Its descriptor (close-on-exec),
// or -1 with errno set.
int NewFileInPlace(const std::string& path, std::string_view content = {});

// Removes the files of the folder named `prefix` and six letters or digits, as mkstemp names
// them, that a run which ended
// without removing them left: a file is a leftover when no run holds a lock on it (flock) and it
// has not changed for a minute, so that a file just made, before its run locks it, stays too.
void RemoveLeftovers(const std::string& folder, std::string_view prefix);

}  // namespace zelvo::host

#include "platform/file_util.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

// Writes all of `bytes`. One write call normally takes everything; the loop only covers the
// kernel's right to accept less (signals, very large pages), so a write is never silently
// shortened.
bool WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Creates a file of a name no one has used beside `path` ("<path>.tmp-<pid>-<n>"). O_EXCL makes
// the call fail on any existing entry, a symbolic link included, so nothing planted under such a
// name is ever written through. Returns the descriptor and sets `tmp`, or -1.
int CreateTemporaryBeside(const std::string& path, std::string& tmp) {
  static std::atomic<unsigned long> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    tmp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Writes `bytes` to a temporary file beside `path` and renames it over `path`: a reader sees the
// old file or the new one, never a shortened or half-written one, and a file it still has open
// keeps its old bytes. The rename replaces the entry at `path` itself, so a symbolic link there
// is replaced, never followed. With `sync` the bytes reach the disk before the rename, so a crash
// cannot leave an empty file under the name either.
bool ReplaceFile(const std::string& path, std::string_view bytes, bool sync) {
  std::string tmp;
  int fd = CreateTemporaryBeside(path, tmp);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes);
  if (ok && sync && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

}  // namespace

bool WriteWholeFile(const std::string& path, std::string_view bytes) {
  return ReplaceFile(path, bytes, false);
}

bool ReadWholeFd(int fd, std::string& out) {
  out.clear();
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      ::close(fd);
      errno = error;
      return false;
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  out = std::move(data);
  return true;
}

bool ReadWholeFile(const std::string& path, std::string& out) {
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  return ReadWholeFd(fd, out);
}

bool ReplaceFileAtomically(const std::string& path, std::string_view bytes) {
  return ReplaceFile(path, bytes, true);
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

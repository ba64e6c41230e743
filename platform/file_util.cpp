/*
 * Replaces and reads whole files through POSIX descriptors. A replacement is built in a temporary
 * file beside its target: the constructor clears leftovers and creates it, Write fills it and
 * Commit renames it over the target, while Abandon, which the destructor also calls, removes what
 * was not committed. ReplaceFile runs that sequence for bytes already in memory. Reading passes
 * from OpenRegularFile, which checks the type on the open descriptor, to ReadWholeFd, which takes
 * the descriptor over and closes it.
 */
#include "platform/file_util.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      // A write that takes nothing sets no errno, and retrying it could spin for ever, so it is
      // turned into an I/O error.
      errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

namespace {

constexpr std::string_view kTemporaryMark = ".tmp-";

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  // A bare name belongs to the current folder: "a/b/c" gives "a/b", "/c" gives "/" and "c" gives
  // ".".
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Removes the temporary files left beside `path` by writers that were ended before their commit
// (their process no longer runs). Files of a writer still running are left alone.
void RemoveLeftoverTemporaries(const std::string& path) {
  const std::string folder = FolderOf(path);
  const size_t slash = path.rfind('/');
  // For "/data/list" the prefix is "list.tmp-", so "list.tmp-123-0" matches and leaves "123-0" to
  // be parsed as process and counter.
  const std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + std::string(kTemporaryMark);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name.substr(0, prefix.size()) != prefix) continue;
    std::string_view rest = name.substr(prefix.size());
    size_t dash = rest.find('-');
    // Both parts must be non-empty digits, so a file such as "list.tmp-old" is not taken for a
    // leftover.
    if (dash == std::string_view::npos || !AllDigits(rest.substr(0, dash)) || !AllDigits(rest.substr(dash + 1)))
      continue;
    pid_t writer = static_cast<pid_t>(std::strtol(std::string(rest.substr(0, dash)).c_str(), nullptr, 10));
    // Signal 0 delivers nothing and just tests whether the process exists; EPERM means it does,
    // under another user. Our own pid is kept because another replacement in this process may
    // still be open.
    if (writer == ::getpid() || (writer > 0 && (::kill(writer, 0) == 0 || errno == EPERM))) continue;
    ::unlinkat(::dirfd(dir), std::string(name).c_str(), 0);
  }
  ::closedir(dir);
}

}  // namespace

CFileReplacement::CFileReplacement(std::string path, const ReplaceOptions& options)
    : m_strPath(std::move(path)), m_options(options) {
  RemoveLeftoverTemporaries(m_strPath);
  // Shared by all replacements in the process, so two threads replacing the same path get
  // different temporary names.
  static std::atomic<unsigned long> counter{0};
  // A mode that must hold whatever the umask is set below; until then only the owner may use the
  // half-written file.
  const mode_t createMode = static_cast<mode_t>(options.exactMode ? options.mode & 0700 : options.mode);
  for (int attempt = 0; attempt < 100; ++attempt) {
    m_strTemp = m_strPath + std::string(kTemporaryMark) + std::to_string(::getpid()) + "-" +
                std::to_string(counter.fetch_add(1));
    // O_EXCL fails on any existing entry, a symbolic link included.
    m_fd = ::open(m_strTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode);
    // Only a name clash is worth another try, with the next counter value; other errors end the
    // loop at once.
    if (m_fd >= 0 || errno != EEXIST) break;
  }
  if (m_fd < 0) {
    // Abandon unlinks whatever name is held here, and this one was not created by us.
    m_strTemp.clear();
    return;
  }
  // fchmod ignores the umask: 0666 stays 0666, where open under umask 022 would give 0644. On
  // failure Abandon leaves the object not open, which is what IsOpen reports.
  if (options.exactMode && ::fchmod(m_fd, static_cast<mode_t>(options.mode)) != 0) {
    int error = errno;
    Abandon();
    errno = error;
  }
}

CFileReplacement::~CFileReplacement() { Abandon(); }

bool CFileReplacement::Write(std::string_view bytes) { return m_fd >= 0 && WriteAll(m_fd, bytes); }

bool CFileReplacement::Commit() {
  if (m_fd < 0) return false;
  const bool durable = m_options.durable;
  bool ok = !durable || ::fsync(m_fd) == 0;
  // close can still report a failed write, so its result is known before the rename makes the file
  // visible.
  if (::close(m_fd) != 0) ok = false;
  m_fd = -1;
  if (ok && ::rename(m_strTemp.c_str(), m_strPath.c_str()) != 0) ok = false;
  if (!ok) {
    int error = errno;
    ::unlink(m_strTemp.c_str());
    m_strTemp.clear();
    errno = error;
    return false;
  }
  // The temporary name is gone after the rename; clearing it makes the destructor's Abandon do
  // nothing.
  m_strTemp.clear();
  if (durable) SyncFolderOf(m_strPath);
  return true;
}

void CFileReplacement::Abandon() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  if (!m_strTemp.empty()) ::unlink(m_strTemp.c_str());
  m_strTemp.clear();
}

bool SyncFolderOf(const std::string& path) {
  int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool ReplaceFile(const std::string& path, std::string_view bytes, const ReplaceOptions& options,
                 ReplaceStep* failedAt) {
  ReplaceStep ignored;
  ReplaceStep& step = failedAt ? *failedAt : ignored;
  step = ReplaceStep::None;
  CFileReplacement file(path, options);
  if (!file.IsOpen()) {
    step = ReplaceStep::MakeTemporary;
    return false;
  }
  if (!file.Write(bytes) || !file.Commit()) {
    // The close and unlink in Abandon may overwrite the errno the caller needs.
    int error = errno;
    file.Abandon();
    errno = error;
    step = ReplaceStep::WriteAndRename;
    return false;
  }
  return true;
}

bool ReadWholeFd(int fd, std::string& out) {
  out.clear();
  std::string data;
  struct stat st {};
  // The size is a hint that saves reallocations; the loop still reads to the end, since the file
  // may grow meanwhile.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) data.reserve(static_cast<size_t>(st.st_size));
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

int OpenRegularFile(const std::string& path, bool followLinks) {
  // Without O_NONBLOCK an open of a named pipe waits for a writer, for ever if none comes.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
  if (fd < 0) return -1;
  struct stat st {};
  int error = 0;
  if (::fstat(fd, &st) != 0)
    error = errno;
  else if (!S_ISREG(st.st_mode))
    error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  else if (int flags = ::fcntl(fd, F_GETFL); flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    error = errno;
  if (error != 0) {
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

bool ReadWholeFile(const std::string& path, std::string& out) {
  out.clear();
  int fd = OpenRegularFile(path, true);
  if (fd < 0) return false;
  return ReadWholeFd(fd, out);
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string SaveNameFor(std::string_view suggested) {
  size_t slash = suggested.find_last_of("/\\");
  if (slash != std::string_view::npos) suggested.remove_prefix(slash + 1);
  std::string name;
  for (unsigned char c : suggested) name += c < 0x20 || c == 0x7F ? '_' : static_cast<char>(c);
  // " .profile. " becomes "profile", and ".." has nothing left and becomes "download".
  size_t first = name.find_first_not_of(". "), last = name.find_last_not_of(". ");
  if (first == std::string::npos) return "download";
  return name.substr(first, last - first + 1);
}

void MakePathDirs(const std::string& path) {
  // Starting at 1 skips a leading slash. "a/b/c.txt" makes "a", then "a/b"; mkdir's result is not
  // checked, so existing folders are passed over.
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    ::mkdir(path.substr(0, slash).c_str(), 0755);
}

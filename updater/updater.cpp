#include "updater/updater.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "platform/process_window.h"
#include "platform/win_types.h"

namespace {

// The client's window message for this request (its message table keeps the same number).
constexpr UINT WM_UPDATERCLOSE = 4024;

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool WriteAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

bool CopyContents(int in, int out) {
  std::vector<char> block(1 << 16);
  for (;;) {
    ssize_t n = ::read(in, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!WriteAll(out, block.data(), static_cast<size_t>(n))) return false;
  }
}

}  // namespace

UpdaterPaths UpdaterPathsFor(const std::string& strOwnExe) {
  std::string folder = FolderOf(strOwnExe);
  return {folder + "/newver/velmorant", folder + "/velmorant"};
}

bool IsSameExecutable(const std::string& strProcessExe, const std::string& strTarget) {
  if (strTarget.empty()) return false;
  return strProcessExe == strTarget || strProcessExe == strTarget + " (deleted)";
}

int TerminateRunningCopies(const std::string& strTarget, const UpdaterWaits& waits) {
  std::vector<pid_t> ids;
  if (!ListProcessIds(ids)) return 0;
  const pid_t self = ::getpid();
  for (pid_t pid : ids) {
    if (pid == self) continue;
    // A process whose executable cannot be read (gone, or not ours to look at) is left alone.
    if (!IsSameExecutable(ProcessExecutablePath(pid), strTarget)) continue;
    if (uintptr_t window = FindProcessWindow(pid)) {
      // A window that never answers is not waited for without end.
      if (SendWindowMessage(window, WM_UPDATERCLOSE, 0, 0, waits.nCloseRequestBound)) Pause(waits.nAfterCloseRequest);
    }
    TerminateProcess(pid);
  }
  return 1;
}

namespace {

// Copies left by an updater that was ended while copying ("<name>.update-" and six characters).
void RemoveUnfinishedCopies(const std::string& strTarget) {
  const std::string folder = FolderOf(strTarget);
  const std::string prefix = strTarget.substr(strTarget.rfind('/') + 1) + ".update-";
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
      ::unlinkat(::dirfd(dir), name.c_str(), 0);
  }
  ::closedir(dir);
}

}  // namespace

bool ReplaceExecutable(const std::string& strSource, const std::string& strTarget) {
  RemoveUnfinishedCopies(strTarget);
  int in = ::open(strSource.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  std::string temp = strTarget + ".update-XXXXXX";
  int out = ::mkostemp(temp.data(), O_CLOEXEC);
  if (out < 0) {
    ::close(in);
    return false;
  }
  struct stat st {};
  mode_t mode = ::stat(strTarget.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0755;
  bool ok = CopyContents(in, out) && ::fchmod(out, mode | S_IXUSR) == 0 && ::fsync(out) == 0;
  ::close(in);
  if (::close(out) != 0) ok = false;
  if (ok) ok = ::rename(temp.c_str(), strTarget.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // The rename itself reaches the disk with the folder.
  int dir = ::open(FolderOf(strTarget).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

int RunUpdater(const std::string& strOwnExe, const UpdaterWaits& waits) {
  if (strOwnExe.empty()) return 0;
  UpdaterPaths paths = UpdaterPathsFor(strOwnExe);
  struct stat st {};
  if (::stat(paths.strNewCopy.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  Pause(waits.nBeforeEnding);
  TerminateRunningCopies(paths.strTarget, waits);
  Pause(waits.nAfterEnding);
  Pause(waits.nBeforeCopy);
  // The old executable stays until the new one is complete beside it. When the copy fails the
  // old client is started again and the downloaded copy is kept.
  bool replaced = ReplaceExecutable(paths.strNewCopy, paths.strTarget);
  StartDetached(paths.strTarget);
  Pause(waits.nAfterStart);
  if (replaced) ::unlink(paths.strNewCopy.c_str());
  return 0;
}

#include "updater/updater.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/file_util.h"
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

bool CopyContents(int in, int out) {
  std::vector<char> block(1 << 16);
  for (;;) {
    ssize_t n = ::read(in, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!WriteAll(out, std::string_view(block.data(), static_cast<size_t>(n)))) return false;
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

bool ReplaceExecutable(const std::string& strSource, const std::string& strTarget) {
  // A copy left half made by an updater that was ended goes first.
  RemoveLeftoverTemporaries(strTarget);
  int in = ::open(strSource.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st {};
  mode_t mode = ::stat(strTarget.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0755;
  CFileReplacement out(strTarget, 0700);
  bool ok = out.IsOpen() && CopyContents(in, out.Fd()) && out.SetMode(mode | S_IXUSR) && out.Commit(true);
  ::close(in);
  return ok;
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

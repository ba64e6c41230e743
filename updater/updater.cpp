#include "updater/updater.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include "platform/file_util.h"
#include "platform/instance_channel.h"
#include "platform/process.h"
#include "platform/process_window.h"
#include "platform/self_update.h"
#include "platform/update_record.h"
#include "platform/win_types.h"

namespace {

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string ErrorText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Notes the failure for the client; when even that cannot be written (a full disk), the record
// goes, which also keeps the client from handing over again. The client started next is told in
// its environment as well: in a folder that cannot be changed at all neither note reaches it.
void NoteFailure(const UpdaterPaths& paths, const std::string& ver, const std::string& why) {
  const char* shown = ver.empty() ? "?" : ver.c_str();
  std::fprintf(stderr, "update: version %s was not put in place: %s; starting the client as it was\n", shown,
               why.c_str());
  ::setenv(kUpdateFailedVariable, shown, 1);
  FailedUpdate failed{ver, static_cast<long long>(std::time(nullptr)), why};
  if (ReplaceFile(paths.strFailed, FormatFailedUpdate(failed))) return;
  const std::string noteError = std::strerror(errno);
  if (::unlink(paths.strRecord.c_str()) == 0 || errno == ENOENT) return;
  std::fprintf(stderr, "update: the failure cannot be noted in %s (%s), nor its record removed (%s)\n",
               paths.strFailed.c_str(), noteError.c_str(), std::strerror(errno));
}

}  // namespace

UpdaterPaths UpdaterPathsFor(const std::string& strOwnExe) {
  std::string folder = FolderOf(strOwnExe);
  return {NewVersionExePathIn(folder), NewVersionRecordPathIn(folder), FailedUpdatePathIn(folder),
          ClientExePathIn(folder)};
}

bool IsSameExecutable(const std::string& strProcessExe, bool bRemoved, const std::string& strTarget) {
  if (strTarget.empty()) return false;
  if (strProcessExe == strTarget) return true;
  return bRemoved && strProcessExe == strTarget + " (deleted)";
}

namespace {

bool RunsExecutable(pid_t pid, const std::string& strTarget) {
  return IsSameExecutable(ProcessExecutablePath(pid), ProcessExecutableRemoved(pid), strTarget);
}

pid_t AskClientToClose(const std::string& strTarget, const UpdaterWaits& waits) {
  std::string why;
  const std::string channels = UserInstanceChannelFolder(kInstanceChannelProgram, why);
  if (channels.empty()) return 0;
  const pid_t pid = AskInstance(channels, FolderOf(strTarget), InstanceRequest::kClose, waits.nCloseRequestBound);
  if (pid <= 0) return 0;
  // It ends by itself; one that takes too long is ended below with the rest.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waits.nCloseRequestBound);
  while (RunsExecutable(pid, strTarget) && std::chrono::steady_clock::now() < deadline) Pause(50);
  return pid;
}

}  // namespace

int TerminateRunningCopies(const std::string& strTarget, const UpdaterWaits& waits) {
  // The client listens on its folder's single-instance channel and, asked there, closes by
  // itself whatever the display is. A client of a version before that channel (the one being
  // replaced, often) is asked through its X window where there is an X display.
  const pid_t asked = AskClientToClose(strTarget, waits);
  std::vector<pid_t> ids;
  if (!ListProcessIds(ids)) return 0;
  const pid_t self = ::getpid();
  for (pid_t pid : ids) {
    if (pid == self) continue;
    // A process whose executable cannot be read (gone, or not ours to look at) is left alone.
    if (!RunsExecutable(pid, strTarget)) continue;
    if (uintptr_t window = pid == asked ? 0 : FindProcessWindow(pid)) {
      // A window that never answers is not waited for without end.
      if (SendWindowMessage(window, WM_UPDATERCLOSE, 0, 0, waits.nCloseRequestBound)) Pause(waits.nAfterCloseRequest);
    }
    TerminateProcess(pid);
  }
  return 1;
}

bool ReadVerifiedCopy(const UpdaterPaths& paths, std::string_view publicKeyHex, std::string& bytes,
                      std::string& strVer, std::string& strWhy) {
  bytes.clear();
  std::string text;
  UpdateOffer offer;
  if (!ReadWholeFile(paths.strRecord, text) || !ParseCrcRecord(text, offer)) {
    strWhy = "the record newver/crc.ini cannot be read";
    return false;
  }
  strVer = offer.strVer;
  // Only a regular file, and not through a link: a named pipe under the name would otherwise keep
  // the updater waiting for ever, with the clients already ended.
  int fd = OpenRegularFile(paths.strNewCopy, false);
  if (fd < 0) {
    strWhy = ErrorText("the downloaded copy cannot be opened as a regular file");
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || offer.nSize < 0 || offer.nSize > kMaxUpdateBytes ||
      st.st_size != offer.nSize) {
    ::close(fd);
    strWhy = "the downloaded copy does not have the size its record names";
    return false;
  }
  // What is checked is what is installed: the bytes read here, from this one descriptor.
  if (!ReadWholeFd(fd, bytes)) {
    strWhy = ErrorText("the downloaded copy cannot be read");
    return false;
  }
  if (!IsVerifiedUpdate(offer, bytes, publicKeyHex)) {
    bytes.clear();
    strWhy = "the downloaded copy is not the signed version its record names";
    return false;
  }
  return true;
}

bool ReplaceExecutable(std::string_view bytes, const std::string& strTarget, std::string& strWhy) {
  // A copy left half made by an updater that was ended goes with the replacement's clean-up.
  struct stat st {};
  mode_t mode = ::stat(strTarget.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0755;
  ReplaceStep failedAt;
  if (ReplaceFile(strTarget, bytes, {.durable = true, .mode = mode | S_IXUSR, .exactMode = true}, &failedAt))
    return true;
  strWhy = ErrorText(failedAt == ReplaceStep::MakeTemporary ? "no new file can be made beside the client"
                                                             : "the new client cannot be written");
  return false;
}

int RunUpdater(const std::string& strOwnExe, const UpdaterWaits& waits, std::string_view publicKeyHex) {
  if (strOwnExe.empty()) return 0;
  UpdaterPaths paths = UpdaterPathsFor(strOwnExe);
  // Without a new copy there is nothing to do. Anything else under its name (a link, say) is
  // refused by the check below, and the client started again.
  struct stat st {};
  if (::lstat(paths.strNewCopy.c_str(), &st) != 0) return 0;
  Pause(waits.nBeforeEnding);
  TerminateRunningCopies(paths.strTarget, waits);
  Pause(waits.nAfterEnding);
  Pause(waits.nBeforeCopy);
  // The old executable stays until the new one is complete beside it. When the copy fails the
  // old client is started again and the downloaded copy is kept.
  std::string bytes, ver, why;
  bool replaced = ReadVerifiedCopy(paths, publicKeyHex, bytes, ver, why) && ReplaceExecutable(bytes, paths.strTarget, why);
  bytes.clear();
  bytes.shrink_to_fit();
  if (replaced) {
    ::unlink(paths.strFailed.c_str());
  } else {
    NoteFailure(paths, ver, why);
  }
  StartDetached(paths.strTarget);
  Pause(waits.nAfterStart);
  if (replaced) ::unlink(paths.strNewCopy.c_str());
  return 0;
}

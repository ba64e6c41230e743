// The updater's work: end the running copies of the client from this folder, put the verified
// new executable in the client's place, start it and remove the downloaded copy.
#pragma once
#include <sys/types.h>

#include <string>

// The downloaded copy and the client's executable, both beside the updater's own executable.
struct UpdaterPaths {
  std::string strNewCopy;  // <folder>/newver/velmorant
  std::string strTarget;   // <folder>/velmorant
};
UpdaterPaths UpdaterPathsFor(const std::string& strOwnExe);

// The pauses between the steps, in milliseconds; the program uses these values.
struct UpdaterWaits {
  int nBeforeEnding = 500;      // before the running copies are looked for
  int nAfterCloseRequest = 1000;  // after a window has handled WM_UPDATERCLOSE
  int nCloseRequestBound = 5000;  // longest wait for a window to handle it
  int nAfterEnding = 1000;      // after the copies were ended
  int nBeforeCopy = 100;
  int nAfterStart = 1000;       // before the downloaded copy is removed
};

// True when a process whose executable the kernel reports as `strProcessExe` runs `strTarget`:
// the same path, or the same path marked " (deleted)" because the file was replaced while the
// process ran. Nothing else: not a folder or a name that merely starts the same way.
bool IsSameExecutable(const std::string& strProcessExe, const std::string& strTarget);

// Asks every running process of `strTarget` to close (WM_UPDATERCLOSE to its first visible
// top-level window, when there is a display and such a window), then ends it. 0 when the
// process list cannot be read, else 1.
int TerminateRunningCopies(const std::string& strTarget, const UpdaterWaits& waits = {});

// Replaces `strTarget` with a copy of `strSource` so that at every moment the target is either
// the old file or the complete new one: the copy goes to a temporary file beside the target,
// reaches the disk, takes the target's permissions (executable for a new target) and is then
// renamed over it. On failure the target is untouched and the temporary file removed.
bool ReplaceExecutable(const std::string& strSource, const std::string& strTarget);

// The whole run, from the updater's own executable path. Always 0.
int RunUpdater(const std::string& strOwnExe, const UpdaterWaits& waits = {});

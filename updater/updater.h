// The updater's work: end the running copies of the client from this folder, put the verified
// new executable in the client's place, start it and remove the downloaded copy.
#pragma once
#include <sys/types.h>

#include <string>
#include <string_view>

// The downloaded copy, its record and the client's executable, all beside the updater's own
// executable.
struct UpdaterPaths {
  std::string strNewCopy;  // <folder>/newver/velmorant
  std::string strRecord;   // <folder>/newver/crc.ini
  std::string strFailed;   // <folder>/newver/failed.ini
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
// the same path, or the same path marked " (deleted)" when the file it runs was in fact removed
// or replaced since it started (`bRemoved`: the running file has no name left). Nothing else:
// not a folder or a name that merely starts the same way, nor a file that is really named
// "velmorant (deleted)".
bool IsSameExecutable(const std::string& strProcessExe, bool bRemoved, const std::string& strTarget);

// Asks the running client of `strTarget`'s folder to close through the folder's single-instance
// channel and waits (at most nCloseRequestBound) for it to end; asks every other running process
// of `strTarget` to close through its window (WM_UPDATERCLOSE to its first visible top-level
// window, when there is an X display and such a window); then ends whatever still runs. 0 when
// the process list cannot be read, else 1.
int TerminateRunningCopies(const std::string& strTarget, const UpdaterWaits& waits = {});

// Reads the downloaded copy through one descriptor (no link followed) and checks those very
// bytes against the record beside it: the size, the CRC, the digest and the release key's
// signature (`publicKeyHex`, the key this updater was built with). True with the bytes in
// `bytes` and the record's version in `strVer`; false with the reason in `strWhy`.
bool ReadVerifiedCopy(const UpdaterPaths& paths, std::string_view publicKeyHex, std::string& bytes,
                      std::string& strVer, std::string& strWhy);

// Replaces `strTarget` with `bytes` so that at every moment the target is either the old file
// or the complete new one: they go to a temporary file beside the target, reach the disk, take
// the target's permissions (executable for a new target) and are then renamed over it. On
// failure the target is untouched, the temporary file removed and `strWhy` says what failed.
bool ReplaceExecutable(std::string_view bytes, const std::string& strTarget, std::string& strWhy);

// The whole run, from the updater's own executable path. When the new version cannot be put in
// place, the old client is started again, told so in its environment (kUpdateFailedVariable),
// and the failure is noted in newver/failed.ini (or, when not even that can be written, the
// record is removed), so that the client starts normally instead of handing over again, in this
// run even when newver cannot be changed at all. Always 0.
int RunUpdater(const std::string& strOwnExe, const UpdaterWaits& waits = {},
               std::string_view publicKeyHex = {});

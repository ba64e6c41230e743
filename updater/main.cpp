// The updater: started by the client, without arguments, when a verified new version waits.
#include "platform/process.h"
#include "updater/updater.h"

int main() {
  // A write beyond the file size limit fails as a full disk does, instead of ending the
  // updater halfway with no client started again.
  IgnoreFileSizeSignal();
  RunUpdater(OwnExecutablePath(), UpdaterWaits{}, VELMORANT_UPDATER_PUBLIC_KEY);
  return 0;
}

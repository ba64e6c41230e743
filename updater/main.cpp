// The updater: started by the client, without arguments, when a verified new version waits.
#include "platform/process.h"
#include "updater/updater.h"

int main() {
  RunUpdater(OwnExecutablePath());
  return 0;
}

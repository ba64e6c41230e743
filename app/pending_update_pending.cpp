// Placeholder for the self-update: no hand-off and an update check that does nothing, until the
// update work replaces this file.
#include "app/pending_update.h"

bool StartPendingUpdate() { return false; }

unsigned UpdateThreadProc(std::stop_token, uintptr_t) { return 0; }

#include "app/pending_update.h"

#include <string>

#include "net/update_download.h"
#include "platform/file_util.h"
#include "platform/process.h"
#include "settings/settings.h"

bool StartPendingUpdate() {
  if (g_strUpdatePublicKey.empty()) return false;
  if (!IsRegularFile(NewVersionRecordPath()) || !IsRegularFile(NewVersionExePath())) return false;
  std::string text;
  if (!ReadWholeFile(NewVersionRecordPath(), text)) return false;
  UpdateOffer offer;
  if (!ParseCrcRecord(text, offer)) return false;
  NewVersionSize = offer.nSize;
  NewVersionCrc = offer.strCrc;
  NewVersionVer = offer.strVer;
  NewVersionSig = offer.strSig;
  // A signed copy that is no newer than what runs (this version was installed some other way
  // meanwhile) would only take the user back.
  if (!IsNewerVersion(offer.strVer.c_str())) return false;
  if (!VerifyNewVersion()) return false;
  std::string updater = AppDir + "/update";
  if (!IsRegularFile(updater)) return false;
  StartDetached(updater);
  return true;
}

unsigned UpdateThreadProc(std::stop_token stop, uintptr_t) {
  RunUpdateCheck(stop);
  return 0;
}

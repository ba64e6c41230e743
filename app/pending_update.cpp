#include "app/pending_update.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "net/update_download.h"
#include "platform/file_util.h"
#include "platform/process.h"
#include "platform/self_update.h"
#include "platform/wnd.h"
#include "settings/messages.h"
#include "settings/settings.h"

namespace {

// True when the updater noted that it could not put `ver` in place less than a day ago: the
// client then starts normally instead of handing over again (which would only fail again, and
// again at every start). The log says why.
bool RecentlyFailed(const std::string& ver) {
  std::string text;
  FailedUpdate failed;
  if (!ReadWholeFile(FailedUpdatePathIn(AppDir), text) || !ParseFailedUpdate(text, failed)) return false;
  const long long now = static_cast<long long>(std::time(nullptr));
  if (IsUpdateRetryDue(failed, ver, now)) return false;
  std::fprintf(stderr,
               "velmorant: version %s waits in newver, but the updater could not put it in place (%s); "
               "starting version %s, next try in %lld minutes\n",
               ver.c_str(), failed.strWhy.empty() ? "no reason given" : failed.strWhy.c_str(), RunningVersion(),
               (failed.nTime + kUpdateRetrySeconds - now + 59) / 60);
  return true;
}

// The version the updater that started this client could not put in place, as it said in the
// environment ("" when it said nothing). Taken out of the environment, so it goes no further than
// this client.
std::string TakeFailureNote() {
  const char* told = std::getenv(kUpdateFailedVariable);
  std::string ver = told ? told : "";
  ::unsetenv(kUpdateFailedVariable);
  return ver;
}

// True when the updater could put a new executable in the client's place: it writes one beside
// the client and renames it over it, so the folder must take a new file. A read-only folder (a
// read-only mount, or one installed by another user) would make the hand-over fail at every start.
bool ClientReplaceable() {
  CFileReplacement probe(ClientExePathIn(AppDir));
  if (probe.IsOpen()) return true;
  std::fprintf(stderr, "velmorant: a new version waits in newver, but %s cannot be replaced (%s); starting version %s\n",
               ClientExePathIn(AppDir).c_str(), std::strerror(errno), RunningVersion());
  return false;
}

}  // namespace

bool StartPendingUpdate() {
  const std::string toldFailed = TakeFailureNote();
  // An installed copy never replaces itself: its package does.
  if (g_strUpdatePublicKey.empty() || !PortableLayout()) return false;
  if (!IsRegularFile(NewVersionRecordPath()) || !IsRegularFile(NewVersionExePath())) return false;
  std::string text;
  if (!ReadWholeFile(NewVersionRecordPath(), text)) return false;
  UpdateOffer offer;
  if (!ParseCrcRecord(text, offer)) return false;
  SetCurrentOffer(offer);
  // A signed copy that is no newer than what runs (this version was installed some other way
  // meanwhile) would only take the user back.
  if (!IsNewerVersion(offer.strVer.c_str())) return false;
  if (RecentlyFailed(offer.strVer)) return false;
  // The updater could not note its failure in newver (a folder it cannot write): it told this
  // client instead, which does not hand over again in its run.
  if (!toldFailed.empty()) {
    std::fprintf(stderr,
                 "velmorant: version %s waits in newver, but the updater could not put version %s in place; "
                 "starting version %s\n",
                 offer.strVer.c_str(), toldFailed.c_str(), RunningVersion());
    return false;
  }
  if (!VerifyNewVersion()) return false;
  std::string updater = AppDir + "/update";
  if (!IsRegularFile(updater)) return false;
  if (!ClientReplaceable()) return false;
  if (StartDetached(updater) < 0) {
    std::fprintf(stderr, "velmorant: the updater %s could not be started; starting normally\n", updater.c_str());
    return false;
  }
  return true;
}

unsigned UpdateThreadProc(std::stop_token stop, uintptr_t hMainWnd) {
  RunUpdateCheck(stop);
  if (hMainWnd) CWnd::PostMessageTo(hMainWnd, WM_UPDATECHECKED);
  return 0;
}

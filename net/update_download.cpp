#include "net/update_download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "net/http_download_client.h"
#include "net/url_parts.h"
#include "platform/file_util.h"
#include "platform/self_update.h"
#include "platform/thread_queue.h"
#include "settings/settings.h"

int NewVersionSize = 0;
std::string NewVersionCrc;
std::string NewVersionVer;
std::string NewVersionSig;
std::string NewVersionDigest;

namespace {

// Makes AppDir/newver when it is missing and tells whether the download may write there: it
// must be a folder of its own, not a symbolic link to somewhere else, and writable.
bool NewVersionFolderUsable() {
  const std::string folder = NewVersionFolder();
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  bool writable = ::faccessat(fd, ".", W_OK, AT_EACCESS) == 0;
  ::close(fd);
  return writable;
}

// Reads the downloaded executable through a descriptor that follows no link at the name, and
// only when it is a regular file of the offered size (a named pipe there is never waited on).
bool ReadNewVersion(std::string& bytes) {
  bytes.clear();
  if (NewVersionSize < 0 || NewVersionSize > kMaxUpdateBytes) return false;
  int fd = OpenRegularFile(NewVersionExePath(), false);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size != NewVersionSize) {
    ::close(fd);
    return false;
  }
  return ReadWholeFd(fd, bytes);
}

// True when newver already holds this very offer, verified: it is not fetched again.
bool AlreadyDownloaded(const UpdateOffer& offer) {
  std::string text;
  UpdateOffer kept;
  if (!ReadWholeFile(NewVersionRecordPath(), text) || !ParseCrcRecord(text, kept)) return false;
  if (kept.strVer != offer.strVer || kept.strDigest != offer.strDigest || kept.nSize != offer.nSize) return false;
  return VerifyNewVersion() == TRUE;
}

}  // namespace

std::string NewVersionFolder() { return NewVersionFolderIn(AppDir); }
std::string NewVersionExePath() { return NewVersionExePathIn(AppDir); }
std::string NewVersionRecordPath() { return NewVersionRecordPathIn(AppDir); }

UpdateOffer CurrentOffer() {
  return UpdateOffer{NewVersionVer, NewVersionSize, NewVersionCrc, NewVersionSig, NewVersionDigest};
}

void SetCurrentOffer(const UpdateOffer& offer) {
  NewVersionSize = offer.nSize;
  NewVersionCrc = offer.strCrc;
  NewVersionVer = offer.strVer;
  NewVersionSig = offer.strSig;
  NewVersionDigest = offer.strDigest;
}

BOOL VerifyNewVersion() {
  if (!IsRegularFile(NewVersionRecordPath())) return FALSE;
  std::string bytes;
  if (!ReadNewVersion(bytes)) return FALSE;
  return IsVerifiedUpdate(CurrentOffer(), bytes, g_strUpdatePublicKey) ? TRUE : FALSE;
}

BOOL DownloadNewVersion(std::stop_token stop) {
  // A size the description cannot mean is refused before anything is asked for or written.
  if (NewVersionSize <= 0 || NewVersionSize > kMaxUpdateBytes) return FALSE;
  // Nothing is fetched that could not be kept: the temporary file is made before the request.
  if (!NewVersionFolderUsable()) return FALSE;
  CFileReplacement file(NewVersionExePath(), {.durable = true});
  if (!file.IsOpen()) return FALSE;

  std::string server, object;
  int port = 80;
  if (!ParseHttpUrl(PortalBase + "/update/velmorant.dat", server, object, port)) return FALSE;
  CHttpDownloadClient client;
  if (!client.BuildRequest(server.c_str(), object.c_str(), nullptr, nullptr, 0, 0)) return FALSE;
  client.Open();
  client.Connect(server.c_str(), port);
  if (!client.SendRequest()) return FALSE;

  // The announced length may be smaller (the file then fails its check), never larger than
  // what the signed description offered: a server that promises endless data gets no more than
  // that, and no longer than that size allows.
  char value[30] = {};
  long long length = 0;
  if (client.GetHeaderField("Content-Length", value, sizeof value) >= 0) length = AtoiLike(value);
  if (length <= 0 || length > NewVersionSize) length = NewVersionSize;
  client.SetDeadline(client.BodyDeadline(length));

  // The bytes are kept as received and checked before any of them reach the file, so the bytes
  // checked are the bytes written; the signed size bounds the memory.
  std::string bytes;
  bytes.reserve(static_cast<size_t>(length));
  while (static_cast<long long>(bytes.size()) < length) {
    if (stop.stop_requested()) return FALSE;
    char block[CHttpDownloadClient::kBufferSize];
    int want = static_cast<int>(std::min<long long>(sizeof block, length - static_cast<long long>(bytes.size())));
    int n = client.Receive(block, want);
    if (n <= 0) return FALSE;  // the temporary file goes; what newver held stays
    bytes.append(block, static_cast<size_t>(n));
  }
  // Only an executable that is exactly what the release key signed takes the name, and gets a
  // record and with it a chance to be started.
  if (!IsVerifiedUpdate(CurrentOffer(), bytes, g_strUpdatePublicKey)) return FALSE;
  // A write that fails (a full disk, a file size limit below the executable's size: EFBIG)
  // leaves no temporary file behind, and the log says why.
  if (!file.Write(bytes) || !file.Commit()) {
    const int error = errno;
    file.Abandon();
    std::fprintf(stderr, "velmorant: version %s could not be saved in %s: %s; the current version stays\n",
                 NewVersionVer.c_str(), NewVersionFolder().c_str(), std::strerror(error));
    return FALSE;
  }
  if (!ReplaceFile(NewVersionRecordPath(), FormatCrcRecord(CurrentOffer()))) {
    std::fprintf(stderr, "velmorant: the record %s could not be written: %s\n", NewVersionRecordPath().c_str(),
                 std::strerror(errno));
    return FALSE;
  }
  return TRUE;
}

void RunUpdateCheck(std::stop_token stop) {
  try {
    // A build without a release key has nothing it could accept.
    if (g_strUpdatePublicKey.empty()) return;
    // A stop request reaches this thread as a quit request in its queue, which ends any
    // blocking socket wait at once.
    DWORD self = ThreadQueue::GetCurrentThreadId();
    std::stop_callback onStop(stop, [self] { ThreadQueue::PostThreadMessage(self, WM_QUIT, 0, 0); });
    std::string text = CHttpDownloadClient::FetchText(PortalBase + "/update/update.ini");
    if (stop.stop_requested() || !HasEndMarker(text)) return;
    UpdateOffer offer;
    if (!ParseUpdateDescription(text, offer)) return;
    SetCurrentOffer(offer);
    if (!IsNewerVersion(offer.strVer.c_str())) return;
    // The description itself must carry the release key's signature over its version, size
    // and digest before anything it names is fetched: the size then bounds the download, its
    // memory and its deadline with a value the release key vouches for.
    if (!IsSignedOffer(offer, g_strUpdatePublicKey)) return;
    if (AlreadyDownloaded(offer)) return;
    DownloadNewVersion(stop);
  } catch (...) {
    // The check is a background nicety: whatever goes wrong, the thread just ends.
  }
}

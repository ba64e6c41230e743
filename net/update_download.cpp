#include "net/update_download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "net/http_download_client.h"
#include "net/url_parts.h"
#include "platform/file_util.h"
#include "platform/thread_queue.h"
#include "settings/settings.h"

int NewVersionSize = 0;
std::string NewVersionCrc;
std::string NewVersionVer;
std::string NewVersionSig;

namespace {

// Bytes collected before one write to the file: a write per received kilobyte would cost a
// system call per kilobyte.
constexpr size_t kWriteBufferBytes = 256 * 1024;

class BufferedFile {
 public:
  explicit BufferedFile(const std::string& path)
      : m_fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {
    m_buffer.reserve(kWriteBufferBytes);
  }
  ~BufferedFile() { Close(); }
  bool IsOpen() const { return m_fd >= 0; }
  bool Write(const char* data, size_t length) {
    if (m_buffer.size() + length > kWriteBufferBytes && !Flush()) return false;
    m_buffer.append(data, length);
    return true;
  }
  // Flushes what is buffered and closes; false when any byte did not reach the file.
  bool Close() {
    if (m_fd < 0) return m_ok;
    m_ok = Flush() && m_ok;
    if (::close(m_fd) != 0) m_ok = false;
    m_fd = -1;
    return m_ok;
  }

 private:
  bool Flush() {
    size_t done = 0;
    while (done < m_buffer.size()) {
      ssize_t n = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return m_ok = false;
      done += static_cast<size_t>(n);
    }
    m_buffer.clear();
    return true;
  }
  int m_fd;
  bool m_ok = true;
  std::string m_buffer;
};

}  // namespace

std::string NewVersionFolder() { return AppDir + "/newver"; }
std::string NewVersionExePath() { return NewVersionFolder() + "/velmorant"; }
std::string NewVersionRecordPath() { return NewVersionFolder() + "/crc.ini"; }

UpdateOffer CurrentOffer() { return UpdateOffer{NewVersionVer, NewVersionSize, NewVersionCrc, NewVersionSig}; }

BOOL VerifyNewVersion() {
  if (!IsRegularFile(NewVersionExePath()) || !IsRegularFile(NewVersionRecordPath())) return FALSE;
  if (NewVersionSize < 0 || NewVersionSize > kMaxUpdateBytes) return FALSE;
  std::string bytes;
  if (!ReadWholeFile(NewVersionExePath(), bytes)) return FALSE;
  return IsVerifiedUpdate(CurrentOffer(), bytes, g_strUpdatePublicKey) ? TRUE : FALSE;
}

BOOL DownloadNewVersion(std::stop_token stop) {
  // A size the description cannot mean is refused before anything is asked for or written.
  if (NewVersionSize <= 0 || NewVersionSize > kMaxUpdateBytes) return FALSE;
  std::string server, object;
  int port = 80;
  if (!ParseHttpUrl(PortalBase + "/update/velmorant.dat", server, object, port)) return FALSE;
  CHttpDownloadClient client;
  if (!client.BuildRequest(server.c_str(), object.c_str(), nullptr, nullptr, 0, 0)) return FALSE;
  client.Open();
  client.Connect(server.c_str(), port);
  if (!client.SendRequest()) return FALSE;

  // The announced length may be smaller (the file then fails its check), never larger than
  // what the description offered: a server that promises endless data gets no more than that.
  char value[30] = {};
  long long length = 0;
  if (client.GetHeaderField("Content-Length", value, sizeof value) >= 0) length = AtoiLike(value);
  if (length <= 0 || length > NewVersionSize) length = NewVersionSize;
  client.SetDeadline(client.BodyDeadline(length));

  ::mkdir(NewVersionFolder().c_str(), 0755);
  BufferedFile file(NewVersionExePath());
  if (!file.IsOpen()) return FALSE;
  long long written = 0;
  while (written < length) {
    if (stop.stop_requested()) return FALSE;
    char block[CHttpDownloadClient::kBufferSize];
    int want = static_cast<int>(std::min<long long>(sizeof block, length - written));
    int n = client.Receive(block, want);
    if (n <= 0) return FALSE;  // the partial file stays; it never passes the check
    if (!file.Write(block, static_cast<size_t>(n))) return FALSE;
    written += n;
  }
  if (!file.Close()) return FALSE;
  // Only an executable that is exactly what the release key signed gets a record, and with it
  // a chance to be started.
  std::string bytes;
  if (!ReadWholeFile(NewVersionExePath(), bytes) || !IsVerifiedUpdate(CurrentOffer(), bytes, g_strUpdatePublicKey))
    return FALSE;
  return WriteWholeFile(NewVersionRecordPath(), FormatCrcRecord(CurrentOffer())) ? TRUE : FALSE;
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
    NewVersionSize = offer.nSize;
    NewVersionCrc = offer.strCrc;
    NewVersionVer = offer.strVer;
    NewVersionSig = offer.strSig;
    // An offer without a signature could never be accepted: not worth its download.
    if (offer.strSig.empty()) return;
    if (IsNewerVersion(offer.strVer.c_str())) DownloadNewVersion(stop);
  } catch (...) {
    // The check is a background nicety: whatever goes wrong, the thread just ends.
  }
}

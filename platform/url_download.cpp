#include "platform/url_download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace {

struct Transfer {
  int fd = -1;
  bool writeFailed = false;
  CUrlDownloadCallback* callback = nullptr;
  bool aborted = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t total = size * count;
  size_t done = 0;
  while (done < total) {
    ssize_t n = ::write(t->fd, data + done, total - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      t->writeFailed = true;
      return 0;  // fewer bytes than given: libcurl ends the transfer with a write error
    }
    done += static_cast<size_t>(n);
  }
  return total;
}

int OnTransferInfo(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (!t->callback) return 0;
  uint64_t now = dlnow > 0 ? static_cast<uint64_t>(dlnow) : 0;
  uint64_t total = dltotal > 0 ? static_cast<uint64_t>(dltotal) : 0;
  // "Everything has arrived" is reported once the file is in place, not while it is still
  // being written and could yet fail; a body of a redirect or of an error status is not the
  // file either. Until then the last byte is held back from the report.
  if (total > 0 && now >= total) now = total - 1;
  if (t->callback->OnProgress(now, total) != S_OK) {
    t->aborted = true;
    return 1;
  }
  return 0;
}

// The temporary file beside `path`, so that the final rename stays on one file system.
std::string TemporaryTemplate(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return dir + "/." + name + ".part-XXXXXX";
}

}  // namespace

HRESULT UrlDownloadToFile(const std::string& url, const std::string& path, CUrlDownloadCallback* callback,
                          unsigned connectTimeoutMs) {
  static std::once_flag curlStarted;
  std::call_once(curlStarted, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  std::string temp = TemporaryTemplate(path);
  Transfer t;
  t.callback = callback;
  t.fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (t.fd < 0) return E_FAIL;
  ::fchmod(t.fd, 0644);

  CURL* curl = curl_easy_init();
  if (!curl) {
    ::close(t.fd);
    ::unlink(temp.c_str());
    return E_FAIL;
  }
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  if (connectTimeoutMs) curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeoutMs));
  // Large reads keep the per-chunk work (a write and a progress report) small next to the data.
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 256L * 1024L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnTransferInfo);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  CURLcode rc = curl_easy_perform(curl);
  curl_off_t size = 0;
  curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &size);
  curl_easy_cleanup(curl);

  // The file is not forced to the disk before the rename: a game can be fetched again, and
  // waiting for the disk would cost large downloads a good part of their speed. The rename
  // still means no reader ever sees a partial file.
  bool ok = rc == CURLE_OK && !t.writeFailed;
  if (::close(t.fd) != 0) ok = false;
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    ::unlink(temp.c_str());
    return t.aborted ? E_ABORT : E_FAIL;
  }
  uint64_t bytes = size > 0 ? static_cast<uint64_t>(size) : 0;
  if (callback) callback->OnProgress(bytes, bytes);
  return S_OK;
}

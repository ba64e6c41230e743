#include "platform/url_download.h"

#include <curl/curl.h>

#include <mutex>

#include "platform/file_util.h"

namespace {

struct Transfer {
  CFileReplacement* file = nullptr;
  bool writeFailed = false;
  CUrlDownloadCallback* callback = nullptr;
  bool aborted = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t total = size * count;
  if (!t->file->Write(std::string_view(data, total))) {
    t->writeFailed = true;
    return 0;  // fewer bytes than given: libcurl ends the transfer with a write error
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

}  // namespace

HRESULT UrlDownloadToFile(const std::string& url, const std::string& path, CUrlDownloadCallback* callback,
                          unsigned connectTimeoutMs) {
  static std::once_flag curlStarted;
  std::call_once(curlStarted, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  CFileReplacement file(path);
  if (!file.IsOpen()) return E_FAIL;
  Transfer t;
  t.callback = callback;
  t.file = &file;

  CURL* curl = curl_easy_init();
  if (!curl) return E_FAIL;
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
  if (rc != CURLE_OK || t.writeFailed || !file.Commit(false)) return t.aborted ? E_ABORT : E_FAIL;
  uint64_t bytes = size > 0 ? static_cast<uint64_t>(size) : 0;
  if (callback) callback->OnProgress(bytes, bytes);
  return S_OK;
}

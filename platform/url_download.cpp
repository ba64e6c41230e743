#include "platform/url_download.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>

#include "platform/file_util.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Transfer {
  CFileReplacement* file = nullptr;
  bool writeFailed = false;
  int writeError = 0;
  CUrlDownloadCallback* callback = nullptr;
  bool aborted = false;
  // The stall limit: the time of the last byte (or of the start), and whether the limit ended
  // the transfer.
  unsigned stallTimeoutMs = 0;
  Clock::time_point lastByte = Clock::now();
  curl_off_t lastNow = -1;
  bool stalled = false;
  std::string head;  // the body's first bytes, for AcceptContent
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t total = size * count;
  if (t->head.size() < 16) t->head.append(data, std::min(total, 16 - t->head.size()));
  if (!t->file->Write(std::string_view(data, total))) {
    t->writeFailed = true;
    t->writeError = errno;
    return 0;  // fewer bytes than given: libcurl ends the transfer with a write error
  }
  return total;
}

int OnTransferInfo(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  // A server that stops sending (or never starts) ends the transfer once nothing has come for
  // the stall limit; libcurl reports here at least once a second while it waits.
  Clock::time_point now = Clock::now();
  if (dlnow != t->lastNow) {
    t->lastNow = dlnow;
    t->lastByte = now;
  } else if (t->stallTimeoutMs && now - t->lastByte >= std::chrono::milliseconds(t->stallTimeoutMs)) {
    t->stalled = true;
    return 1;
  }
  if (!t->callback) return 0;
  uint64_t got = dlnow > 0 ? static_cast<uint64_t>(dlnow) : 0;
  uint64_t total = dltotal > 0 ? static_cast<uint64_t>(dltotal) : 0;
  // "Everything has arrived" is reported once the file is in place, not while it is still
  // being written and could yet fail; a body of a redirect or of an error status is not the
  // file either. Until then the last byte is held back from the report.
  if (total > 0 && got >= total) got = total - 1;
  if (t->callback->OnProgress(got, total) != S_OK) {
    t->aborted = true;
    return 1;
  }
  return 0;
}

bool IsNoSpace(int error) { return error == ENOSPC || error == EFBIG || error == EDQUOT; }

UrlDownloadOutcome Classify(CURLcode rc, const Transfer& t, long status, unsigned stallTimeoutMs,
                            unsigned connectTimeoutMs) {
  UrlDownloadOutcome o;
  o.httpStatus = status;
  auto writeFailure = [&](int error) {
    o.failure = IsNoSpace(error) ? DownloadFailure::DiskFull : DownloadFailure::WriteFailed;
    o.error = error;
  };
  if (t.writeFailed) {
    writeFailure(t.writeError);
  } else if (t.stalled) {
    o.failure = DownloadFailure::NoAnswer;
    o.seconds = (stallTimeoutMs + 999) / 1000;
  } else if (t.aborted) {
    o.failure = DownloadFailure::Cancelled;
  } else {
    switch (rc) {
      case CURLE_HTTP_RETURNED_ERROR: o.failure = DownloadFailure::HttpStatus; break;
      case CURLE_OPERATION_TIMEDOUT:
        o.failure = DownloadFailure::NoAnswer;
        o.seconds = (connectTimeoutMs + 999) / 1000;
        break;
      case CURLE_COULDNT_CONNECT:
      case CURLE_COULDNT_RESOLVE_HOST:
      case CURLE_COULDNT_RESOLVE_PROXY: o.failure = DownloadFailure::Unreachable; break;
      case CURLE_TOO_MANY_REDIRECTS: o.failure = DownloadFailure::TooManyRedirects; break;
      case CURLE_PARTIAL_FILE:
      case CURLE_GOT_NOTHING:
      case CURLE_RECV_ERROR: o.failure = DownloadFailure::Incomplete; break;
      default: o.failure = DownloadFailure::Other; break;
    }
  }
  return o;
}

}  // namespace

HRESULT UrlDownloadToFile(const std::string& url, const std::string& path, CUrlDownloadCallback* callback,
                          const UrlDownloadLimits& limits, UrlDownloadOutcome* outcome) {
  static std::once_flag curlStarted;
  std::call_once(curlStarted, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  UrlDownloadOutcome ignored;
  UrlDownloadOutcome& result = outcome ? *outcome : ignored;
  result = {};

  CFileReplacement file(path);
  if (!file.IsOpen()) {
    result.failure = IsNoSpace(errno) ? DownloadFailure::DiskFull : DownloadFailure::WriteFailed;
    result.error = errno;
    return E_FAIL;
  }
  Transfer t;
  t.callback = callback;
  t.file = &file;
  t.stallTimeoutMs = limits.stallTimeoutMs;

  CURL* curl = curl_easy_init();
  if (!curl) {
    result.failure = DownloadFailure::Other;
    return E_FAIL;
  }
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  if (limits.connectTimeoutMs)
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectTimeoutMs));
  // Large reads keep the per-chunk work (a write and a progress report) small next to the data.
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 256L * 1024L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnTransferInfo);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  CURLcode rc = curl_easy_perform(curl);
  curl_off_t size = 0, announced = -1;
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &size);
  curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);

  if (rc != CURLE_OK || t.writeFailed) {
    result = Classify(rc, t, status, limits.stallTimeoutMs, limits.connectTimeoutMs);
    return result.failure == DownloadFailure::Cancelled ? E_ABORT : E_FAIL;
  }
  result.httpStatus = status;
  // A body shorter than the server announced, or none at all, is not the file it names.
  if (size <= 0 || (announced >= 0 && size != announced)) {
    result.failure = DownloadFailure::Incomplete;
    return E_FAIL;
  }
  if (callback && !callback->AcceptContent(t.head)) {
    result.failure = DownloadFailure::NotAccepted;
    return E_FAIL;
  }
  // The file is not forced to the disk before the rename: a download can be fetched again, and
  // waiting for the disk would cost large downloads a good part of their speed. The rename
  // still means no reader ever sees a partial file.
  if (!file.Commit()) {
    result.failure = IsNoSpace(errno) ? DownloadFailure::DiskFull : DownloadFailure::WriteFailed;
    result.error = errno;
    return E_FAIL;
  }
  uint64_t bytes = static_cast<uint64_t>(size);
  if (callback) callback->OnProgress(bytes, bytes);
  return S_OK;
}

// Downloads one address to a file, on the calling (worker) thread, with progress reports the
// caller may answer with "stop". Toolkit-free header; platform/url_download.cpp does the
// transfer with libcurl.
//
// The destination only ever holds a complete download: the body is written under a temporary
// name in the same folder, flushed to disk, closed and renamed into place. An HTTP error status
// (404, 500, ...) fails the download, so an error page is never saved in place of a file.
// Redirects are followed (http and https only).
#pragma once
#include <cstdint>
#include <string>

using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);

class CUrlDownloadCallback {
 public:
  virtual ~CUrlDownloadCallback() = default;
  // Called on the downloading thread while data arrives (maximum is 0 while the length is
  // unknown) and at least once a second while waiting. Answering anything but S_OK stops the
  // download, which then returns E_ABORT and leaves nothing at the destination. Progress equal
  // to a maximum above 0 is reported exactly once, and only after the file is complete in place.
  virtual HRESULT OnProgress(uint64_t progress, uint64_t maximum) = 0;
};

// S_OK when the file is in place, E_ABORT when the callback stopped the transfer, E_FAIL for
// any other failure (unreachable server, HTTP error status, a destination that cannot be
// written). `connectTimeoutMs` bounds the wait for the server's connection (0: libcurl's own).
HRESULT UrlDownloadToFile(const std::string& url, const std::string& path, CUrlDownloadCallback* callback,
                          unsigned connectTimeoutMs = 30000);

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
#include <string_view>

using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);

// Why a download did not put its file in place.
enum class DownloadFailure {
  None,
  Cancelled,        // the callback stopped it
  Unreachable,      // no connection to the server (refused, no such host)
  NoAnswer,         // connected or connecting, but no byte came for `seconds`
  HttpStatus,       // the server answered with an error status (`httpStatus`)
  TooManyRedirects,
  Incomplete,       // the body ended before its announced length, or was empty
  NotAccepted,      // the callback refused the content (AcceptContent)
  DiskFull,         // the file could not be written for lack of space (`error`: ENOSPC, EFBIG, EDQUOT)
  WriteFailed,      // the file could not be made or written otherwise (`error`)
  Other,            // anything else the transfer reported
};

struct UrlDownloadOutcome {
  DownloadFailure failure = DownloadFailure::None;
  long httpStatus = 0;   // the last status the server answered, if any
  unsigned seconds = 0;  // for NoAnswer: how long nothing came
  int error = 0;         // for DiskFull and WriteFailed: the errno
};

// Limits of one transfer, in milliseconds (0: none).
struct UrlDownloadLimits {
  unsigned connectTimeoutMs = 30000;  // for the connection to the server
  unsigned stallTimeoutMs = 30000;    // for any stretch without a byte of the answer
};

class CUrlDownloadCallback {
 public:
  virtual ~CUrlDownloadCallback() = default;
  // Called on the downloading thread while data arrives (maximum is 0 while the length is
  // unknown) and at least once a second while waiting. Answering anything but S_OK stops the
  // download, which then returns E_ABORT and leaves nothing at the destination. Progress equal
  // to a maximum above 0 is reported exactly once, and only after the file is complete in place.
  virtual HRESULT OnProgress(uint64_t progress, uint64_t maximum) = 0;
  // Called once the whole body has arrived, before the file is put in place, with its first
  // bytes (up to 16; fewer only when the body is shorter). False refuses the file: the download
  // then fails with NotAccepted and leaves nothing at the destination.
  virtual bool AcceptContent(std::string_view /*firstBytes*/) { return true; }
};

// S_OK when the file is in place, E_ABORT when the callback stopped the transfer, E_FAIL for
// any other failure (unreachable server, HTTP error status, no answer within the stall limit, a
// body shorter than announced, content refused, a destination that cannot be written). The
// reason goes to `outcome` when given.
HRESULT UrlDownloadToFile(const std::string& url, const std::string& path, CUrlDownloadCallback* callback,
                          const UrlDownloadLimits& limits = {}, UrlDownloadOutcome* outcome = nullptr);

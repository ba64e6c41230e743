// A small HTTP/1.1 client for the update check: composes a GET request in a fixed buffer, sends
// it over a CSyncProxySocket, reads the response header byte by byte into a second fixed buffer
// and answers questions about it. FetchText performs a whole GET and returns the body as text.
// One thread uses an object; it lives on the stack of one operation.
#pragma once
#include <chrono>
#include <string>

#include "net/sync_proxy_socket.h"

class CHttpDownloadClient {
 public:
  static constexpr int kBufferSize = 1024;
  // FetchText is for small texts (the update description). A server announcing more than this
  // gets the empty result instead of making us allocate what it asks for.
  static constexpr long long kMaxFetchTextBytes = 1024 * 1024;

  CHttpDownloadClient();
  virtual ~CHttpDownloadClient();
  CHttpDownloadClient(const CHttpDownloadClient&) = delete;
  CHttpDownloadClient& operator=(const CHttpDownloadClient&) = delete;

  BOOL Open();
  BOOL Connect(const char* lpszHost, int nPort);
  // Composes the GET request into the request text; cookie and referer may be null. FALSE,
  // leaving the request text empty, when the request would not fit the 1024-byte text or a
  // part is missing or carries a line break.
  BOOL BuildRequest(const char* lpszHost, const char* lpszPath, const char* lpszCookie, const char* lpszReferer,
                    int nRangeStart, int nRangeEnd, const char** ppRequest = nullptr, int* pnLength = nullptr);
  // Null data sends the request text, a length of 0 the data's text length. Reads the header.
  BOOL SendRequest(const char* lpData = nullptr, int nLength = 0);
  const char* ReadHeader(int* pnLength = nullptr);
  int GetHeaderField(const char* lpszName, char* lpValue, int nValueSize);
  int Receive(void* lpBuf, int nLength);
  BOOL Close();
  // An overall limit for the rest of the transfer: a receive after it fails as a timeout does,
  // however steadily a slow server keeps each single wait alive. The header always has one
  // timeout, counted from the start of its read, as a limit of its own.
  void SetDeadline(std::chrono::steady_clock::time_point deadline) { m_deadline = deadline; }
  // The limit for a body of `nBytes`: one timeout plus the time it takes at kMinBytesPerSecond.
  std::chrono::steady_clock::time_point BodyDeadline(long long nBytes) const;
  static constexpr long long kMinBytesPerSecond = 8 * 1024;

  // The body of a GET of the address; empty on any failure.
  static std::string FetchText(const std::string& strUrl);

  CSyncProxySocket& Socket() { return m_Socket; }
  int GetHeaderLength() const { return m_nHeaderLength; }

 private:
  char m_szRequest[kBufferSize] = {};
  char m_szHeader[kBufferSize] = {};
  int m_nPort = 80;
  BOOL m_bConnected = FALSE;
  CSyncProxySocket m_Socket;
  BOOL m_bHeaderRead = FALSE;
  int m_nHeaderLength = -1;
  // Bound of each connect, send and receive wait: the socket's, which is the build setting.
  const int m_nTimeoutMs;
  std::chrono::steady_clock::time_point m_deadline = std::chrono::steady_clock::time_point::max();

  // One receive that ends by `deadline` at the latest.
  int ReceiveBy(void* lpBuf, int nLength, std::chrono::steady_clock::time_point deadline);
};

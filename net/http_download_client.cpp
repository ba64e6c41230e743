#include "net/http_download_client.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "net/url_parts.h"
#include "platform/text.h"

namespace {

bool HasLineBreak(const char* s) { return s && std::strpbrk(s, "\r\n") != nullptr; }

}  // namespace

using Clock = std::chrono::steady_clock;

CHttpDownloadClient::CHttpDownloadClient() : m_nTimeoutMs(m_Socket.GetTimeoutMs()) {}

CHttpDownloadClient::~CHttpDownloadClient() { Close(); }

BOOL CHttpDownloadClient::Open() {
  if (m_bConnected) return FALSE;
  m_Socket.Create();
  return TRUE;
}

BOOL CHttpDownloadClient::Connect(const char* lpszHost, int nPort) {
  if (!lpszHost) return FALSE;
  if (m_bConnected) Close();
  m_nPort = nPort;
  if (m_Socket.ConnectAndWait(lpszHost, nPort) == -1) return FALSE;
  m_bConnected = TRUE;
  return TRUE;
}

BOOL CHttpDownloadClient::BuildRequest(const char* lpszHost, const char* lpszPath, const char* lpszCookie,
                                       const char* lpszReferer, int nRangeStart, int nRangeEnd,
                                       const char** ppRequest, int* pnLength) {
  std::memset(m_szRequest, 0, sizeof m_szRequest);
  if (ppRequest) *ppRequest = m_szRequest;
  if (pnLength) *pnLength = 0;
  // A line break inside a part would let it add lines of its own to the request.
  if (!lpszHost || !lpszPath || HasLineBreak(lpszHost) || HasLineBreak(lpszPath) || HasLineBreak(lpszCookie) ||
      HasLineBreak(lpszReferer))
    return FALSE;
  std::string text = std::string("GET ") + lpszPath + " HTTP/1.1\r\n";
  text += std::string("Host:") + lpszHost + "\r\n";
  if (lpszReferer) text += std::string("Referer:") + lpszReferer + "\r\n";
  text += "Accept:*/*\r\n";
  text += "User-Agent:Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n";
  text += "Connection:Keep-Alive\r\n";
  if (lpszCookie) text += std::string("Set Cookie:0") + lpszCookie + "\r\n";
  if (nRangeStart > 0) {
    text += "Range: bytes=" + std::to_string(nRangeStart) + "-";
    if (nRangeEnd > nRangeStart) text += std::to_string(nRangeEnd);
    text += "\r\n";
  }
  text += "\r\n";
  // The text must fit with its terminating zero; a longer request is refused, not cut.
  if (text.size() >= sizeof m_szRequest) return FALSE;
  std::memcpy(m_szRequest, text.data(), text.size());
  if (pnLength) *pnLength = static_cast<int>(text.size());
  return TRUE;
}

BOOL CHttpDownloadClient::SendRequest(const char* lpData, int nLength) {
  if (!m_bConnected) return FALSE;
  if (!lpData) lpData = m_szRequest;
  if (nLength == 0) nLength = static_cast<int>(std::strlen(lpData));
  // Nothing to send (a request that was refused): the server would never answer.
  if (nLength <= 0) return FALSE;
  if (m_Socket.SendAll(lpData, nLength) == -1) return FALSE;
  ReadHeader();
  return TRUE;
}

const char* CHttpDownloadClient::ReadHeader(int* pnLength) {
  if (!m_bHeaderRead) {
    int length = 0;
    // A server that sends its header a byte at a time, each just within the timeout, would
    // otherwise hold the caller for as long as it likes.
    auto deadline = std::min(m_deadline, Clock::now() + std::chrono::milliseconds(m_nTimeoutMs));
    while (length < kBufferSize) {
      char c;
      if (ReceiveBy(&c, 1, deadline) != 1) break;
      m_szHeader[length++] = c;
      if (length >= 4 && std::memcmp(m_szHeader + length - 4, "\r\n\r\n", 4) == 0) break;
    }
    m_nHeaderLength = length;
    m_bHeaderRead = TRUE;
  }
  if (pnLength) *pnLength = m_nHeaderLength;
  return m_szHeader;
}

int CHttpDownloadClient::GetHeaderField(const char* lpszName, char* lpValue, int nValueSize) {
  if (!m_bHeaderRead || !lpszName) return -1;
  // The header may fill its buffer without a terminating zero: search only what was read.
  std::string_view header(m_szHeader, static_cast<size_t>(std::max(m_nHeaderLength, 0)));
  // A name counts only where a line starts: "Content-Length" inside "X-Content-Length" is
  // another field.
  size_t pos = 0;
  for (;; ++pos) {
    pos = header.find(lpszName, pos);
    if (pos == std::string_view::npos) return -1;
    if (pos == 0 || header[pos - 1] == '\n') break;
  }
  size_t start = std::min(pos + std::strlen(lpszName) + 2, header.size());
  size_t end = header.find("\r\n", start);
  if (end == std::string_view::npos) end = header.size();
  size_t length = end - start;
  if (lpValue && nValueSize > 0) {
    size_t copy = std::min(length, static_cast<size_t>(nValueSize - 1));
    std::memcpy(lpValue, header.data() + start, copy);
    lpValue[copy] = '\0';
  }
  return static_cast<int>(length);
}

int CHttpDownloadClient::Receive(void* lpBuf, int nLength) {
  if (!m_bConnected) return 0;
  int n = ReceiveBy(lpBuf, nLength, m_deadline);
  if (n < 0) Close();
  return n;
}

int CHttpDownloadClient::ReceiveBy(void* lpBuf, int nLength, Clock::time_point deadline) {
  int waitMs = m_nTimeoutMs;
  if (deadline != Clock::time_point::max()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      WSASetLastError(WSAETIMEDOUT);
      return -1;
    }
    waitMs = static_cast<int>(std::min<long long>(waitMs, left));
  }
  m_Socket.SetTimeoutMs(waitMs);
  return m_Socket.ReceiveWithTimeout(lpBuf, nLength);
}

Clock::time_point CHttpDownloadClient::BodyDeadline(long long nBytes) const {
  long long ms = m_nTimeoutMs + std::max(nBytes, 0LL) * 1000 / kMinBytesPerSecond;
  return Clock::now() + std::chrono::milliseconds(ms);
}

BOOL CHttpDownloadClient::Close() {
  m_Socket.Close();
  m_bConnected = FALSE;
  return TRUE;
}

std::string CHttpDownloadClient::FetchText(const std::string& strUrl) {
  try {
    auto client = std::make_unique<CHttpDownloadClient>();
    std::string server, object;
    int port = 80;
    if (!ParseHttpUrl(strUrl, server, object, port)) return "";
    if (!client->BuildRequest(server.c_str(), object.c_str(), nullptr, nullptr, 0, 0)) return "";
    // A failure of the next three leaves no header, which the length check turns into the
    // empty result.
    client->Open();
    client->Connect(server.c_str(), port);
    client->SendRequest();
    char value[30] = {};
    long long length = 0;
    if (client->GetHeaderField("Content-Length", value, sizeof value) >= 0) length = LeadingDecimal(value, 1LL << 50);
    if (length <= 0 || length > kMaxFetchTextBytes) return "";
    std::unique_ptr<char[]> body(new (std::nothrow) char[static_cast<size_t>(length) + 1]());
    if (!body) return "";
    client->SetDeadline(client->BodyDeadline(length));
    long long received = 0;
    int idle = 0;
    while (received < length) {
      char block[kBufferSize];
      int want = static_cast<int>(std::min<long long>(kBufferSize, length - received));
      int n = client->Receive(block, want);
      if (n < 0) break;  // the part received so far is the result
      if (n == 0) {
        if (++idle >= 1001) return "";
        continue;
      }
      idle = 0;
      std::memcpy(body.get() + received, block, static_cast<size_t>(n));
      received += n;
    }
    return std::string(body.get());
  } catch (...) {
    return "";
  }
}

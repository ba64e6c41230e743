#include "net/async_proxy_socket.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "net/base64_codec.h"

namespace {

// Large enough for any SOCKS reply: 7 bytes of frame around a name of up to 255 bytes.
constexpr int kReplyBufferSize = 512;
// An HTTP proxy's answer to CONNECT is a status line and a few headers. A proxy that never
// ends its header is cut off here rather than allowed to grow our memory without end.
constexpr size_t kMaxHttpProxyResponse = 16 * 1024;

bool HasLineBreakOrSpace(const std::string& s) {
  for (char c : s) {
    if (c == '\r' || c == '\n' || c == ' ' || c == '\0') return true;
  }
  return false;
}

}  // namespace

CAsyncProxySocket::CAsyncProxySocket() = default;

CAsyncProxySocket::~CAsyncProxySocket() { ClearReplyBuffer(); }

void CAsyncProxySocket::SetProxy(int nProxyType, const std::string& strProxyHost, int nProxyPort,
                                 const std::string& strUser, const std::string& strPassword, BOOL bUseLogon) {
  m_ProxySettings.nProxyType = nProxyType;
  m_ProxySettings.strProxyHost = strProxyHost;
  m_ProxySettings.nProxyPort = nProxyPort;
  m_ProxySettings.strUser = strUser;
  m_ProxySettings.strPassword = strPassword;
  m_ProxySettings.bUseLogon = bUseLogon;
}

void CAsyncProxySocket::ClearReplyBuffer() {
  m_strProxyResponse.clear();
  m_pReplyBuffer.reset();
  m_nReplyLength = 0;
  m_nReceived = 0;
}

void CAsyncProxySocket::ResetProxyState() {
  m_nPendingOp = 0;
  m_nHandshakeStep = 0;
}

void CAsyncProxySocket::Close() {
  ClearReplyBuffer();
  ResetProxyState();
  CAsyncSocket::Close();
}

BOOL CAsyncProxySocket::StartProxyConnection() {
  if (!CAsyncSocket::Connect(m_ProxySettings.strProxyHost.c_str(), static_cast<UINT>(m_ProxySettings.nProxyPort)) &&
      WSAGetLastError() != WSAEWOULDBLOCK) {
    m_nLastProxyError = PROXY_ERR_START;
    return FALSE;
  }
  return TRUE;
}

BOOL CAsyncProxySocket::Connect(const SOCKADDR* lpSockAddr, int nSockAddrLen) {
  m_nLastProxyError = PROXY_ERR_NONE;
  if (m_ProxySettings.nProxyType == PROXY_NONE) return CAsyncSocket::ConnectHelper(lpSockAddr, nSockAddrLen);
  if (!lpSockAddr || nSockAddrLen < static_cast<int>(sizeof(SOCKADDR_IN))) {
    WSASetLastError(WSAEFAULT);
    return FALSE;
  }
  BOOL started = CAsyncSocket::Connect(m_ProxySettings.strProxyHost.c_str(), static_cast<UINT>(m_ProxySettings.nProxyPort));
  if (!started && WSAGetLastError() != WSAEWOULDBLOCK) {
    m_nLastProxyError = PROXY_ERR_START;
    return FALSE;
  }
  const auto* sin = reinterpret_cast<const SOCKADDR_IN*>(lpSockAddr);
  m_nTargetAddr = sin->sin_addr.s_addr;
  m_nTargetPort = sin->sin_port;
  m_strTargetHost.clear();
  m_nPendingOp = PROXY_OP_CONNECT;
  return started;
}

BOOL CAsyncProxySocket::Connect(const char* lpszHostAddress, UINT nHostPort) {
  m_nLastProxyError = PROXY_ERR_NONE;
  if (m_ProxySettings.nProxyType == PROXY_NONE) return CAsyncSocket::Connect(lpszHostAddress, nHostPort);
  if (!lpszHostAddress) {
    WSASetLastError(WSAEINVAL);
    return FALSE;
  }
  in_addr addr{};
  if (LookupHostIPv4(lpszHostAddress, &addr)) {
    SOCKADDR_IN sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(static_cast<uint16_t>(nHostPort));
    sin.sin_addr = addr;
    BOOL result = Connect(reinterpret_cast<const SOCKADDR*>(&sin), sizeof sin);
    if (result || WSAGetLastError() == WSAEWOULDBLOCK) m_strTargetHost = lpszHostAddress;
    return result;
  }
  if (m_ProxySettings.nProxyType == PROXY_SOCKS4) {
    m_nLastProxyError = PROXY_ERR_SOCKS4_NAME;
    WSASetLastError(WSAEINVAL);
    return FALSE;
  }
  // The name does not resolve here: the proxy is asked to resolve it.
  if (!StartProxyConnection()) return FALSE;
  m_nTargetPort = htons(static_cast<uint16_t>(nHostPort));
  m_nTargetAddr = 0;
  m_strTargetHost = lpszHostAddress;
  m_nPendingOp = PROXY_OP_CONNECT;
  return TRUE;
}

BOOL CAsyncProxySocket::Accept(CAsyncSocket& rConnectedSocket) {
  if (m_ProxySettings.nProxyType == PROXY_NONE) return CAsyncSocket::Accept(rConnectedSocket, nullptr, nullptr);
  // Through a proxy the connection to the proxy is itself the accepted connection.
  SOCKET handle = Detach();
  return rConnectedSocket.Attach(handle, FD_ALL_EVENTS);
}

BOOL CAsyncProxySocket::ListenThroughProxy(uint32_t nPeerAddr) {
  m_nLastProxyError = PROXY_ERR_NONE;
  if (!StartProxyConnection()) return FALSE;
  m_nTargetPort = 0;
  m_nTargetAddr = nPeerAddr;
  m_nPendingOp = PROXY_OP_LISTEN;
  return TRUE;
}

BOOL CAsyncProxySocket::Listen() {
  m_nLastProxyError = PROXY_ERR_NONE;
  return CAsyncSocket::Listen(5);
}

int CAsyncProxySocket::Send(const void* lpBuf, int nBufLen, int nFlags) {
  m_nLastProxyError = PROXY_ERR_NONE;
  if (m_nPendingOp) {
    WSASetLastError(WSAEWOULDBLOCK);
    return SOCKET_ERROR;
  }
  return CAsyncSocket::Send(lpBuf, nBufLen, nFlags);
}

int CAsyncProxySocket::Receive(void* lpBuf, int nBufLen, int nFlags) {
  m_nLastProxyError = PROXY_ERR_NONE;
  if (m_nPendingOp) {
    WSASetLastError(WSAEWOULDBLOCK);
    return SOCKET_ERROR;
  }
  return CAsyncSocket::Receive(lpBuf, nBufLen, nFlags);
}

void CAsyncProxySocket::Fail(int nError) {
  int operation = m_nPendingOp;
  m_nLastProxyError = nError;
  Close();
  OnProxyError(operation);
}

bool CAsyncProxySocket::SendWhole(const void* data, size_t length) {
  return CAsyncSocket::Send(data, static_cast<int>(length)) == static_cast<int>(length);
}

void CAsyncProxySocket::OnConnect(int nErrorCode) {
  CAsyncSocket::OnConnect(nErrorCode);
  m_nLastProxyError = PROXY_ERR_NONE;
  if (nErrorCode != 0) {
    ResetProxyState();
    return;
  }
  if (!m_nPendingOp || m_nHandshakeStep != 0) return;
  ClearReplyBuffer();
  std::vector<uint8_t> msg;
  switch (m_ProxySettings.nProxyType) {
    case PROXY_SOCKS4:
    case PROXY_SOCKS4A: {
      msg = {4, static_cast<uint8_t>(m_nPendingOp == PROXY_OP_LISTEN ? 2 : 1), 0, 0};
      std::memcpy(&msg[2], &m_nTargetPort, 2);
      if (m_nTargetAddr != 0) {
        msg.resize(9, 0);
        std::memcpy(&msg[4], &m_nTargetAddr, 4);
      } else {
        // The 0.0.0.x address asks a SOCKS 4A proxy to resolve the name that follows.
        msg.insert(msg.end(), {0, 0, 0, 1, 0});
        msg.insert(msg.end(), m_strTargetHost.begin(), m_strTargetHost.end());
        msg.push_back(0);
      }
      break;
    }
    case PROXY_SOCKS5:
      if (m_ProxySettings.bUseLogon)
        msg = {5, 2, 2, 0};
      else
        msg = {5, 1, 0};
      break;
    case PROXY_HTTP: {
      // After a connect by address there is no name: the dotted address stands in for it.
      std::string host = m_strTargetHost;
      if (host.empty()) {
        char dotted[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &m_nTargetAddr, dotted, sizeof dotted);
        host = dotted;
      }
      // A name that would break the request line is refused rather than sent.
      if (HasLineBreakOrSpace(host)) {
        Fail(PROXY_ERR_REQUEST);
        return;
      }
      int port = ntohs(m_nTargetPort);
      std::string text = "CONNECT " + host + ":" + std::to_string(port) + " HTTP/1.1\r\nHost: " + host + ":" +
                         std::to_string(port) + "\r\n";
      if (m_ProxySettings.bUseLogon) {
        std::string credentials = m_ProxySettings.strUser + ":" + m_ProxySettings.strPassword;
        // The byte-block form: the text form would break long credentials across lines and
        // so cut the header in two.
        std::vector<uint8_t> encoded;
        CBase64Codec().Encode(std::vector<uint8_t>(credentials.begin(), credentials.end()), encoded);
        std::string b64(encoded.begin(), encoded.end());
        text += "Authorization: Basic " + b64 + "\r\n";
        text += "Proxy-Authorization: Basic " + b64 + "\r\n";
      }
      text += "\r\n";
      msg.assign(text.begin(), text.end());
      break;
    }
    default:
      break;
  }
  if (!msg.empty() && !SendWhole(msg.data(), msg.size())) {
    Fail(PROXY_ERR_REQUEST);
    return;
  }
  m_nHandshakeStep = 1;
}

void CAsyncProxySocket::OnReceive(int nErrorCode) {
  CAsyncSocket::OnReceive(nErrorCode);
  if (!m_nPendingOp) return;
  if (m_nHandshakeStep == 0) {
    // The proxy spoke before the connection was reported made.
    Fail(PROXY_ERR_REQUEST);
    return;
  }
  switch (m_ProxySettings.nProxyType) {
    case PROXY_SOCKS4:
    case PROXY_SOCKS4A: OnSocks4Reply(); break;
    case PROXY_SOCKS5: OnSocks5Reply(); break;
    case PROXY_HTTP: OnHttpReply(); break;
    default: break;
  }
}

void CAsyncProxySocket::OnClose(int nErrorCode) {
  CAsyncSocket::OnClose(nErrorCode);
  // Without this the handshake would wait for a reply that can no longer come.
  if (m_nPendingOp) Fail(PROXY_ERR_REQUEST);
}

// Gathers the current reply up to nTotal bytes across notifications, never reading past it
// (what follows belongs to the tunnel). 1: complete, 0: wait for more, -1: receive failed or
// the proxy closed the connection.
int CAsyncProxySocket::CollectReply(int nTotal) {
  if (!m_pReplyBuffer) {
    m_pReplyBuffer = std::make_unique<uint8_t[]>(kReplyBufferSize);
    m_nReceived = 0;
  }
  m_nReplyLength = nTotal;
  while (m_nReceived < nTotal) {
    int n = CAsyncSocket::Receive(m_pReplyBuffer.get() + m_nReceived, nTotal - m_nReceived);
    if (n == SOCKET_ERROR) return WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
    if (n == 0) return -1;
    m_nReceived += n;
  }
  return 1;
}

void CAsyncProxySocket::OnSocks4Reply() {
  int got = CollectReply(8);
  if (got == 0) return;
  const uint8_t* r = m_pReplyBuffer.get();
  if (got < 0 || r[0] != 0 || r[1] != 90) {
    Fail(PROXY_ERR_REQUEST);
    return;
  }
  if (m_nHandshakeStep == 1 && m_nPendingOp == PROXY_OP_LISTEN) {
    // First reply of a listen: where the proxy waits for the peer.
    m_nHandshakeStep = 2;
    uint32_t addr;
    uint16_t port;
    std::memcpy(&addr, r + 4, 4);
    std::memcpy(&port, r + 2, 2);
    if (addr == 0) {
      // The proxy listens on the address we reached it at.
      SOCKADDR_IN peer{};
      int len = sizeof peer;
      if (!GetPeerName(reinterpret_cast<SOCKADDR*>(&peer), &len)) {
        Fail(PROXY_ERR_REQUEST);
        return;
      }
      addr = peer.sin_addr.s_addr;
    }
    ReportProxyBound(addr, port);
    return;
  }
  EndHandshake();
}

// The first reply to a listen: where the proxy waits for the peer.
void CAsyncProxySocket::ReportProxyBound(uint32_t addr, uint16_t port) {
  OnProxyBound(&addr, &port);
  ClearReplyBuffer();
}

// The last reply of a handshake: a listen's peer has come, or a connection is through. The
// socket is the caller's from here; it hears so as it would from a socket without a proxy.
void CAsyncProxySocket::EndHandshake() {
  bool accepted = m_nPendingOp == PROXY_OP_LISTEN;
  ClearReplyBuffer();
  ResetProxyState();
  if (accepted)
    OnAccept(0);
  else
    OnSend(0);
  m_bProxyConnected = TRUE;
}

// The SOCKS 5 connect (or bind) request.
bool CAsyncProxySocket::SendSocks5Request() {
  std::vector<uint8_t> msg = {5, static_cast<uint8_t>(m_nPendingOp == PROXY_OP_LISTEN ? 2 : 1), 0};
  if (m_nTargetAddr != 0) {
    msg.push_back(1);
    const auto* a = reinterpret_cast<const uint8_t*>(&m_nTargetAddr);
    msg.insert(msg.end(), a, a + 4);
  } else {
    // A name longer than its one length byte can say cannot be sent correctly.
    if (m_strTargetHost.size() > 255) return false;
    msg.push_back(3);
    msg.push_back(static_cast<uint8_t>(m_strTargetHost.size()));
    msg.insert(msg.end(), m_strTargetHost.begin(), m_strTargetHost.end());
  }
  const auto* p = reinterpret_cast<const uint8_t*>(&m_nTargetPort);
  msg.insert(msg.end(), p, p + 2);
  return SendWhole(msg.data(), msg.size());
}

void CAsyncProxySocket::OnSocks5Reply() {
  switch (m_nHandshakeStep) {
    case 1: {
      int got = CollectReply(2);
      if (got == 0) return;
      if (got < 0) {
        Fail(PROXY_ERR_REQUEST);
        return;
      }
      uint8_t version = m_pReplyBuffer[0], method = m_pReplyBuffer[1];
      ClearReplyBuffer();
      if (version != 5 || method == 0xFF) {
        Fail(PROXY_ERR_SOCKS5_GREETING);
      } else if (method == 0) {
        if (!SendSocks5Request()) {
          Fail(PROXY_ERR_REQUEST);
          return;
        }
        m_nHandshakeStep = 3;
      } else if (method == 2) {
        if (!m_ProxySettings.bUseLogon) {
          Fail(PROXY_ERR_SOCKS5_NOLOGON);
          return;
        }
        const std::string& user = m_ProxySettings.strUser;
        const std::string& pass = m_ProxySettings.strPassword;
        // Each length has one byte: longer values cannot be sent and would garble the request.
        if (user.size() > 255 || pass.size() > 255) {
          Fail(PROXY_ERR_SOCKS5_AUTH);
          return;
        }
        std::vector<uint8_t> msg = {1, static_cast<uint8_t>(user.size())};
        msg.insert(msg.end(), user.begin(), user.end());
        msg.push_back(static_cast<uint8_t>(pass.size()));
        msg.insert(msg.end(), pass.begin(), pass.end());
        if (!SendWhole(msg.data(), msg.size())) {
          Fail(PROXY_ERR_REQUEST);
          return;
        }
        m_nHandshakeStep = 2;
      } else {
        Fail(PROXY_ERR_SOCKS5_METHOD);
      }
      return;
    }
    case 2: {
      int got = CollectReply(2);
      if (got == 0) return;
      if (got < 0 || m_pReplyBuffer[1] != 0) {
        Fail(PROXY_ERR_SOCKS5_AUTH);
        return;
      }
      ClearReplyBuffer();
      if (!SendSocks5Request()) {
        Fail(PROXY_ERR_REQUEST);
        return;
      }
      m_nHandshakeStep = 3;
      return;
    }
    case 3:
    case 4: {
      // The first five bytes tell the reply's length: an IPv4 address gives 10 bytes, an IPv6
      // address 22, a name 7 plus its length byte.
      int got = CollectReply(5);
      if (got == 0) return;
      if (got > 0) {
        const uint8_t* r = m_pReplyBuffer.get();
        int total = r[3] == 1 ? 10 : r[3] == 4 ? 22 : 7 + r[4];
        got = CollectReply(total);
        if (got == 0) return;
      }
      const uint8_t* r = m_pReplyBuffer.get();
      if (got < 0 || r[0] != 5 || r[1] != 0) {
        Fail(PROXY_ERR_REQUEST);
        return;
      }
      if (m_nHandshakeStep == 3 && m_nPendingOp == PROXY_OP_LISTEN) {
        m_nHandshakeStep = 4;
        uint32_t addr = 0;
        uint16_t port;
        // Only an IPv4 reply carries an address this socket can use; the port always ends it.
        if (r[3] == 1) std::memcpy(&addr, r + 4, 4);
        std::memcpy(&port, r + m_nReplyLength - 2, 2);
        ReportProxyBound(addr, port);
        return;
      }
      EndHandshake();
      return;
    }
    default:
      return;
  }
}

void CAsyncProxySocket::OnHttpReply() {
  static const std::string kPrefix = "HTTP/";
  for (;;) {
    char c;
    int n = CAsyncSocket::Receive(&c, 1);
    if (n == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) return;
    if (n != 1) {
      Fail(PROXY_ERR_REQUEST);
      return;
    }
    std::string& resp = m_strProxyResponse;
    resp += c;
    bool bad = resp.size() < kPrefix.size() ? kPrefix.compare(0, resp.size(), resp) != 0
                                            : resp.compare(0, kPrefix.size(), kPrefix) != 0;
    size_t lineEnd = resp.find("\r\n");
    if (!bad && lineEnd != std::string::npos) {
      // The status line is complete: its code must be 2xx.
      size_t space = resp.find(' ');
      bad = space == std::string::npos || space > lineEnd || resp[space + 1] != '2';
    }
    if (bad || resp.size() > kMaxHttpProxyResponse) {
      Fail(PROXY_ERR_REQUEST);
      return;
    }
    if (resp.size() >= 4 && resp.compare(resp.size() - 4, 4, "\r\n\r\n") == 0) {
      ResetProxyState();
      ClearReplyBuffer();
      m_bProxyConnected = TRUE;
      return;
    }
  }
}

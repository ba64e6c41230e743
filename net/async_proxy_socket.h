// An event-driven TCP socket that reaches its peer directly or through a proxy: SOCKS 4,
// SOCKS 4A, SOCKS 5 (with the user name/password method) or an HTTP/1.1 proxy's CONNECT tunnel.
// The handshake runs inside the connect and receive notifications; until the tunnel is open the
// socket's own Send and Receive report WSAEWOULDBLOCK, so users see an ordinary socket that
// becomes usable once the tunnel is there. Derived classes hear of proxy failures and of the
// address a proxy listens on for them.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/async_socket.h"

// Proxy kinds.
constexpr int PROXY_NONE = 0;
constexpr int PROXY_SOCKS4 = 1;   // needs the target's IPv4 address
constexpr int PROXY_SOCKS4A = 2;  // may pass a host name
constexpr int PROXY_SOCKS5 = 3;
constexpr int PROXY_HTTP = 4;     // HTTP/1.1 CONNECT

// The operation a proxy is doing for the socket.
constexpr int PROXY_OP_CONNECT = 1;
constexpr int PROXY_OP_LISTEN = 2;

// Codes of the last proxy failure.
constexpr int PROXY_ERR_NONE = 0;
constexpr int PROXY_ERR_START = 1;            // starting the connection to the proxy failed
constexpr int PROXY_ERR_REQUEST = 2;          // refused, not sent whole, receive failed, out of turn
constexpr int PROXY_ERR_SOCKS5_GREETING = 3;  // wrong version, or no offered method accepted
constexpr int PROXY_ERR_SOCKS5_METHOD = 4;    // a method other than none or user name/password
constexpr int PROXY_ERR_SOCKS5_AUTH = 5;      // user name/password refused or its reply lost
constexpr int PROXY_ERR_SOCKS5_NOLOGON = 6;   // user name/password demanded, logon not enabled
constexpr int PROXY_ERR_SOCKS4_NAME = 7;      // SOCKS 4 cannot carry a name that does not resolve

struct ProxySettings {
  int nProxyType = PROXY_NONE;
  std::string strProxyHost;
  int nProxyPort = 0;
  std::string strUser;
  std::string strPassword;
  BOOL bUseLogon = FALSE;
};

class CAsyncProxySocket : public CAsyncSocket {
 public:
  CAsyncProxySocket();
  ~CAsyncProxySocket() override;

  // The system itself never sets a proxy; this is how one reaches a socket.
  void SetProxy(int nProxyType, const std::string& strProxyHost, int nProxyPort,
                const std::string& strUser, const std::string& strPassword, BOOL bUseLogon);
  const ProxySettings& GetProxySettings() const { return m_ProxySettings; }
  int GetLastProxyError() const { return m_nLastProxyError; }
  BOOL IsProxyConnected() const { return m_bProxyConnected; }

  void Close() override;
  int Receive(void* lpBuf, int nBufLen, int nFlags = 0) override;
  int Send(const void* lpBuf, int nBufLen, int nFlags = 0) override;
  void OnReceive(int nErrorCode) override;
  void OnConnect(int nErrorCode) override;
  // A proxy that closes the connection in the middle of the handshake has failed it.
  void OnClose(int nErrorCode) override;

  virtual BOOL Connect(const SOCKADDR* lpSockAddr, int nSockAddrLen);
  virtual BOOL Connect(const char* lpszHostAddress, UINT nHostPort);
  virtual BOOL Accept(CAsyncSocket& rConnectedSocket);
  // Asks the proxy to listen for a connection from the given peer (IPv4, network order).
  virtual BOOL ListenThroughProxy(uint32_t nPeerAddr);
  virtual BOOL Listen();
  // The operation that failed (PROXY_OP_CONNECT or PROXY_OP_LISTEN).
  virtual void OnProxyError(int nOperation) = 0;
  // Where the proxy listens: IPv4 address and port, both in network byte order.
  virtual void OnProxyBound(uint32_t* pAddr, uint16_t* pPort) = 0;

 protected:
  void ClearReplyBuffer();
  void ResetProxyState();

  BOOL m_bProxyConnected = FALSE;
  std::string m_strTargetHost;
  int m_nPendingOp = 0;
  int m_nHandshakeStep = 0;
  ProxySettings m_ProxySettings;
  std::unique_ptr<uint8_t[]> m_pReplyBuffer;
  int m_nReplyLength = 0;
  int m_nReceived = 0;
  std::string m_strProxyResponse;
  uint16_t m_nTargetPort = 0;  // network byte order
  uint32_t m_nTargetAddr = 0;  // network byte order; 0: pass the host name to the proxy
  int m_nLastProxyError = PROXY_ERR_NONE;

 private:
  BOOL StartProxyConnection();
  void Fail(int nError);
  bool SendWhole(const void* data, size_t length);
  int CollectReply(int nTotal);
  bool SendSocks5Request();
  void OnSocks4Reply();
  void OnSocks5Reply();
  void OnHttpReply();
  void ReportProxyBound(uint32_t addr, uint16_t port);
  void EndHandshake();
};

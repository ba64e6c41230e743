// A proxy-capable socket whose connect, send and receive wait for completion. It waits by
// running the calling thread's message loop, bounded by a timeout, so the socket notifications
// (and with them the proxy handshake) keep flowing while the caller blocks.
//
// The timeout is the build setting g_nHttpTimeoutMs (milliseconds; 30000 unless configured),
// read when the socket is made, so that a test may shorten it for the sockets it makes. One
// value bounds the connect wait and each send and receive wait.
#pragma once
#include "net/async_proxy_socket.h"

class CSyncProxySocket : public CAsyncProxySocket {
 public:
  CSyncProxySocket();
  ~CSyncProxySocket() override;

  // A stream socket asking for all six notifications; FALSE if it cannot be made.
  BOOL Create();
  // 0 when the connect attempt has ended within the timeout, -1 otherwise.
  int ConnectAndWait(const char* lpszHost, int nPort);
  // Bytes sent, or -1. While a wait is already running: 0 with WSAEINPROGRESS.
  int SendAll(const void* lpData, int nLength);
  // One send or receive, waiting within the timeout; the underlying result, or -1.
  int SendWithTimeout(const void* lpData, int nLength, int nFlags);
  int ReceiveWithTimeout(void* lpBuf, int nLength);
  // Pumps the thread's messages until the awaited notification (or a close, or one pump tick)
  // arrives for this socket; FALSE (WSAEINTR) when the wait was cancelled.
  virtual BOOL WaitForSocketEvent(long lEvent);
  // Keeps painting alive during a wait; FALSE: nothing more is pending.
  virtual BOOL OnWaitIdle();
  // Ends the running wait, which then reports WSAEINTR.
  void CancelBlockingCall();
  int GetConnectError() const { return m_nConnectError; }
  int GetTimeoutMs() const { return m_nTimeoutMs; }
  void SetTimeoutMs(int nTimeoutMs) { m_nTimeoutMs = nTimeoutMs; }

  void Close() override;
  void OnReceive(int nErrorCode) override;
  void OnConnect(int nErrorCode) override;
  void OnProxyError(int nOperation) override;
  void OnProxyBound(uint32_t* pAddr, uint16_t* pPort) override;

 protected:
  BOOL m_bConnectFinished = FALSE;
  int m_nPumpTickMs = 2000;
  BOOL* m_pbBlocking = nullptr;
  int m_nConnectError = -1;
  int m_nTimeoutMs;
  BOOL m_bProxyFailed = FALSE;
};

// An event-driven TCP socket over non-blocking POSIX sockets, in the manner the system's network
// code is written in: BOOL results, SOCKET_ERROR with a per-thread error code that keeps its
// WinSock number, and six notifications (FD_READ, FD_WRITE, FD_OOB, FD_ACCEPT, FD_CONNECT,
// FD_CLOSE) delivered as virtual calls.
//
// A socket belongs to the thread that created (or attached) it. Used from any other thread, a
// call fails with WSAEINVAL (Close included) and changes nothing; destroyed on another thread,
// the object hands its handle back to its thread, which closes it the next time it looks at its
// queue (destroying it while its thread is inside one of its handlers remains the caller's
// fault). A socket still open when its thread ends is closed then; the object that outlives
// the thread reports WSAENOTSOCK and may be closed or destroyed anywhere. Readiness is found by
// poll() whenever the owning thread looks at its message queue; it becomes a WM_SOCKET_NOTIFY message posted
// to the thread's socket notification window, whose procedure calls the socket's handler. A
// notification, once posted, is not posted again until the operation that re-enables it has
// been called (Receive for FD_READ, Send failing with WSAEWOULDBLOCK for FD_WRITE, Accept for
// FD_ACCEPT); FD_CONNECT and FD_CLOSE come once. IPv4 only.
//
// A small receive takes up to 64 KiB from the kernel at once and serves the following receives
// from memory (the download reads in 1 KiB blocks). Those bytes count as readable data for
// FD_READ, MSG_PEEK and a detached handle, and a close or error is reported only after them.
#pragma once
// The socket types and byte-order helpers (htons, inet_ntop) come with this header, as they come
// with the socket library header on the system the network code was first written for.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <memory>

#include "platform/win_types.h"

using SOCKADDR = sockaddr;
using SOCKADDR_IN = sockaddr_in;

constexpr long FD_ALL_EVENTS = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE;

// Process-wide set-up of the socket library. Every socket creation calls it, so no caller can
// forget it; calling it again does nothing. TRUE when sockets can be used.
BOOL InitSocketLibrary();

// The calling thread's socket error code.
int WSAGetLastError();
void WSASetLastError(int nError);
// Maps an errno value to its WinSock number.
int WsaErrorFromErrno(int err);

// Host lookup (IPv4): a dotted address is taken as it is, anything else is looked up; the
// first address is returned in network byte order. FALSE with WSAHOST_NOT_FOUND (or
// WSATRY_AGAIN) when nothing is found.
BOOL LookupHostIPv4(const char* host, in_addr* pAddr);

// The calling thread's socket notification window (made on first use) and its queue of
// deferred socket notifications. A deferred notification is delivered the next time the window
// procedure runs, for example on an empty WM_SOCKET_NOTIFY (wParam 0, lParam 0).
uintptr_t SocketNotifyWindow();
void DeferSocketNotification(UINT msg, WPARAM wParam, LPARAM lParam);

struct SocketEntry;  // platform-private per-handle state

class CAsyncSocket {
 public:
  CAsyncSocket();
  virtual ~CAsyncSocket();
  CAsyncSocket(const CAsyncSocket&) = delete;
  CAsyncSocket& operator=(const CAsyncSocket&) = delete;

  SOCKET m_hSocket = INVALID_SOCKET;

  // Makes a stream socket of this thread asking for the given notifications; with a port or an
  // address it is bound to them.
  BOOL Create(UINT nSocketPort = 0, int nSocketType = SOCK_STREAM, long lEvent = FD_ALL_EVENTS,
              const char* lpszSocketAddress = nullptr);
  BOOL AsyncSelect(long lEvent = FD_ALL_EVENTS);
  BOOL Attach(SOCKET hSocket, long lEvent = FD_ALL_EVENTS);
  SOCKET Detach();
  static CAsyncSocket* FromHandle(SOCKET hSocket);

  BOOL Bind(UINT nSocketPort, const char* lpszSocketAddress = nullptr);
  // Connects by name (dotted address or host lookup), then ConnectHelper. A connection being
  // made gives FALSE with WSAEWOULDBLOCK; FD_CONNECT reports the outcome.
  BOOL Connect(const char* lpszHostAddress, UINT nHostPort);
  BOOL Connect(const SOCKADDR* lpSockAddr, int nSockAddrLen) { return ConnectHelper(lpSockAddr, nSockAddrLen); }
  BOOL Listen(int nConnectionBacklog = 5);
  virtual BOOL Accept(CAsyncSocket& rConnectedSocket, SOCKADDR* lpSockAddr = nullptr, int* lpSockAddrLen = nullptr);
  virtual void Close();

  virtual int Receive(void* lpBuf, int nBufLen, int nFlags = 0);
  virtual int Send(const void* lpBuf, int nBufLen, int nFlags = 0);

  BOOL GetPeerName(SOCKADDR* lpSockAddr, int* lpSockAddrLen);
  static int GetLastError() { return WSAGetLastError(); }

  // Notifications, called on the owning thread with the error code of the event.
  virtual void OnReceive(int nErrorCode) {}
  virtual void OnSend(int nErrorCode) {}
  virtual void OnOutOfBandData(int nErrorCode) {}
  virtual void OnAccept(int nErrorCode) {}
  virtual void OnConnect(int nErrorCode) {}
  virtual void OnClose(int nErrorCode) {}

  // Delivers one notification message to its socket (unknown handles are ignored).
  static void DoCallBack(WPARAM wParam, LPARAM lParam);

 protected:
  virtual BOOL ConnectHelper(const SOCKADDR* lpSockAddr, int nSockAddrLen);

 private:
  // The state of this socket when the calling thread may use it; otherwise nullptr, with
  // WSAENOTSOCK (no socket, or its thread has ended) or WSAEINVAL (another thread's socket).
  SocketEntry* Own();
  // Shared with the owning thread's table, so that the state stays readable (never freed under
  // the object) whichever of the two goes first.
  std::shared_ptr<SocketEntry> m_pEntry;
};

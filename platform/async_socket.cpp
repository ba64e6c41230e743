#include "platform/async_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/socket_thread.h"
#include "platform/thread_queue.h"

using namespace socket_internal;

namespace {

BOOL Fail(int wsaError) {
  t_lastError = wsaError;
  return FALSE;
}

}  // namespace

BOOL InitSocketLibrary() {
  // POSIX sockets need no start-up. The one process-wide concern, a write to a connection the
  // peer has closed raising SIGPIPE, is handled per call: every send passes MSG_NOSIGNAL, so the
  // process's signal dispositions (which are not the socket layer's to change) stay as they are.
  return TRUE;
}

int WSAGetLastError() { return t_lastError; }
void WSASetLastError(int nError) { t_lastError = nError; }

int WsaErrorFromErrno(int err) {
  switch (err) {
    case 0: return 0;
    case EINTR: return WSAEINTR;
    case EBADF: return WSAEBADF;
    case EACCES: case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE: case ENFILE: return WSAEMFILE;
    case EAGAIN: case EINPROGRESS: return WSAEWOULDBLOCK;
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET: case EPIPE: return WSAECONNRESET;
    case ENOBUFS: case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    default: return WSAEINVAL;
  }
}

BOOL LookupHostIPv4(const char* host, in_addr* pAddr) {
  if (!host || !*host) return Fail(WSAHOST_NOT_FOUND);
  if (inet_pton(AF_INET, host, pAddr) == 1) return TRUE;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  int rc = getaddrinfo(host, nullptr, &hints, &res);
  if (rc != 0 || !res) {
    if (res) freeaddrinfo(res);
    return Fail(rc == EAI_AGAIN ? WSATRY_AGAIN : WSAHOST_NOT_FOUND);
  }
  *pAddr = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
  freeaddrinfo(res);
  return TRUE;
}

CAsyncSocket::CAsyncSocket() = default;

CAsyncSocket::~CAsyncSocket() {
  if (m_hSocket == INVALID_SOCKET) return;
  SocketEntry* e = m_pEntry.get();
  if (e && e->live.load() && e->threadId != ThreadQueue::GetCurrentThreadId()) {
    // Another thread's table is not ours to change: the owning thread closes the socket. The
    // message only wakes it; if its window is gone the thread is ending and closes it anyway.
    e->owner = nullptr;
    ThreadQueue::PostMessage(e->notifyHwnd, WM_SOCKET_DEAD, m_hSocket, 0);
    return;
  }
  CAsyncSocket::Close();
}

SocketEntry* CAsyncSocket::Own() {
  SocketEntry* e = m_pEntry.get();
  if (!e || !e->live.load()) {
    t_lastError = WSAENOTSOCK;
    return nullptr;
  }
  if (e->threadId != ThreadQueue::GetCurrentThreadId()) {
    t_lastError = WSAEINVAL;
    return nullptr;
  }
  return e;
}

CAsyncSocket* CAsyncSocket::FromHandle(SOCKET hSocket) {
  SocketEntry* e = FindOnThisThread(hSocket);
  return e ? e->owner.load() : nullptr;
}

BOOL CAsyncSocket::Create(UINT nSocketPort, int nSocketType, long lEvent, const char* lpszSocketAddress) {
  if (!InitSocketLibrary()) return Fail(WSAENETDOWN);
  if (m_hSocket != INVALID_SOCKET) return Fail(WSAEINVAL);
  int fd = socket(AF_INET, nSocketType | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Fail(WsaErrorFromErrno(errno));
  SOCKET handle = g_nextHandle.fetch_add(1);
  {
    std::lock_guard<std::mutex> lock(g_handleMutex);
    HandleTable()[handle].fd = fd;
  }
  m_hSocket = handle;
  m_pEntry = Register(this, handle, fd, lEvent, SockState::kIdle);
  if ((nSocketPort != 0 || lpszSocketAddress) && !Bind(nSocketPort, lpszSocketAddress)) {
    int err = WSAGetLastError();
    Close();
    return Fail(err);
  }
  return TRUE;
}

BOOL CAsyncSocket::AsyncSelect(long lEvent) {
  SocketEntry* e = Own();
  if (!e) return FALSE;
  e->selected = lEvent;
  e->armed = FD_ALL_EVENTS;
  e->stalled = false;
  return TRUE;
}

BOOL CAsyncSocket::Attach(SOCKET hSocket, long lEvent) {
  if (m_hSocket != INVALID_SOCKET) return Fail(WSAEINVAL);
  int fd;
  std::unique_ptr<ReadAhead> ahead;
  {
    std::lock_guard<std::mutex> lock(g_handleMutex);
    auto it = HandleTable().find(hSocket);
    if (it == HandleTable().end()) return Fail(WSAENOTSOCK);
    fd = it->second.fd;
    ahead = std::move(it->second.parked);
  }
  // A descriptor that has a peer is connected; one that listens accepts; the rest are idle.
  SockState state = SockState::kIdle;
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  int listening = 0;
  socklen_t optLen = sizeof listening;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0) {
    state = SockState::kConnected;
  } else if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &optLen) == 0 && listening) {
    state = SockState::kListening;
  }
  m_hSocket = hSocket;
  m_pEntry = Register(this, hSocket, fd, lEvent, state);
  m_pEntry->ahead = std::move(ahead);
  return TRUE;
}

SOCKET CAsyncSocket::Detach() {
  if (m_hSocket == INVALID_SOCKET) return INVALID_SOCKET;
  if (m_pEntry && !m_pEntry->live.load()) {
    // Its thread has ended and closed it: there is no handle left to hand on.
    m_pEntry.reset();
    m_hSocket = INVALID_SOCKET;
    t_lastError = WSAENOTSOCK;
    return INVALID_SOCKET;
  }
  SocketEntry* e = Own();
  if (!e) return INVALID_SOCKET;
  SOCKET handle = m_hSocket;
  if (e->Buffered() > 0) {
    // The bytes already read belong to whoever attaches the handle next.
    std::lock_guard<std::mutex> lock(g_handleMutex);
    auto it = HandleTable().find(handle);
    if (it != HandleTable().end()) it->second.parked = std::move(e->ahead);
  }
  Unregister(e);
  m_pEntry.reset();
  m_hSocket = INVALID_SOCKET;
  return handle;
}

void CAsyncSocket::Close() {
  if (m_hSocket == INVALID_SOCKET) return;
  if (!m_pEntry || !m_pEntry->live.load()) {
    // Its thread has ended and closed it already: only this object's hold on it is left.
    m_pEntry.reset();
    m_hSocket = INVALID_SOCKET;
    return;
  }
  // Another thread's socket stays as it is (WSAEINVAL): its table is not ours to change.
  SocketEntry* e = Own();
  if (!e) return;
  CloseHandleAndFd(m_hSocket, e->fd);
  Unregister(e);
  m_pEntry.reset();
  m_hSocket = INVALID_SOCKET;
}

BOOL CAsyncSocket::Bind(UINT nSocketPort, const char* lpszSocketAddress) {
  SocketEntry* e = Own();
  if (!e) return FALSE;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(nSocketPort));
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  if (lpszSocketAddress && inet_pton(AF_INET, lpszSocketAddress, &addr.sin_addr) != 1) return Fail(WSAEINVAL);
  if (bind(e->fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return Fail(WsaErrorFromErrno(errno));
  return TRUE;
}

BOOL CAsyncSocket::Connect(const char* lpszHostAddress, UINT nHostPort) {
  if (!lpszHostAddress) return Fail(WSAEINVAL);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(nHostPort));
  if (!LookupHostIPv4(lpszHostAddress, &addr.sin_addr)) return FALSE;
  return ConnectHelper(reinterpret_cast<const SOCKADDR*>(&addr), sizeof addr);
}

BOOL CAsyncSocket::ConnectHelper(const SOCKADDR* lpSockAddr, int nSockAddrLen) {
  SocketEntry* e = Own();
  if (!e) return FALSE;
  if (!lpSockAddr || nSockAddrLen < static_cast<int>(sizeof(sockaddr_in))) return Fail(WSAEFAULT);
  int rc = connect(e->fd, lpSockAddr, static_cast<socklen_t>(nSockAddrLen));
  int err = rc == 0 ? 0 : errno;
  if (rc == 0 || err == EINPROGRESS) {
    // Even a connection made at once reports FD_CONNECT (and then FD_WRITE), as the caller
    // waits for that notification either way.
    e->state = SockState::kConnecting;
    e->armed |= FD_CONNECT | FD_WRITE;
    e->stalled = false;
    if (rc == 0) return TRUE;
    return Fail(WSAEWOULDBLOCK);
  }
  return Fail(WsaErrorFromErrno(err));
}

BOOL CAsyncSocket::Listen(int nConnectionBacklog) {
  SocketEntry* e = Own();
  if (!e) return FALSE;
  if (listen(e->fd, nConnectionBacklog) != 0) return Fail(WsaErrorFromErrno(errno));
  e->state = SockState::kListening;
  e->armed |= FD_ACCEPT;
  e->stalled = false;
  return TRUE;
}

BOOL CAsyncSocket::Accept(CAsyncSocket& rConnectedSocket, SOCKADDR* lpSockAddr, int* lpSockAddrLen) {
  SocketEntry* e = Own();
  if (!e) return FALSE;
  if (rConnectedSocket.m_hSocket != INVALID_SOCKET) return Fail(WSAEINVAL);
  e->armed |= FD_ACCEPT;
  e->stalled = false;
  socklen_t len = lpSockAddrLen ? static_cast<socklen_t>(*lpSockAddrLen) : 0;
  int fd = accept4(e->fd, lpSockAddr, lpSockAddr ? &len : nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return Fail(WsaErrorFromErrno(errno));
  if (lpSockAddrLen) *lpSockAddrLen = static_cast<int>(len);
  SOCKET handle = g_nextHandle.fetch_add(1);
  {
    std::lock_guard<std::mutex> lock(g_handleMutex);
    HandleTable()[handle].fd = fd;
  }
  rConnectedSocket.m_hSocket = handle;
  rConnectedSocket.m_pEntry = Register(&rConnectedSocket, handle, fd, e->selected, SockState::kConnected);
  return TRUE;
}

int CAsyncSocket::Receive(void* lpBuf, int nBufLen, int nFlags) {
  SocketEntry* e = Own();
  if (!e) return SOCKET_ERROR;
  // Calling receive re-enables the notification whether or not it finds data.
  e->armed |= (nFlags & MSG_OOB) ? FD_OOB : FD_READ;
  e->stalled = false;
  size_t want = static_cast<size_t>(nBufLen < 0 ? 0 : nBufLen);
  bool inBand = !(nFlags & MSG_OOB);
  // Bytes read ahead come before anything still in the kernel, including a close or an error.
  if (inBand && e->Buffered() > 0) {
    ReadAhead& ra = *e->ahead;
    size_t n = std::min(want, ra.Buffered());
    std::memcpy(lpBuf, ra.data.get() + ra.pos, n);
    if (!(nFlags & MSG_PEEK)) ra.pos += n;
    return static_cast<int>(n);
  }
  if (e->pendingErrno && !(nFlags & MSG_PEEK)) {
    t_lastError = WsaErrorFromErrno(e->pendingErrno);
    e->pendingErrno = 0;
    return SOCKET_ERROR;
  }
  if (nFlags == 0 && want > 0 && want < kReadAheadSize) {
    // A small plain receive takes whatever the kernel has, up to the read-ahead size, in one
    // call; the rest is served from memory. Larger receives go to the kernel directly.
    if (!e->ahead) e->ahead = std::make_unique<ReadAhead>();
    ReadAhead& ra = *e->ahead;
    ssize_t got = recv(e->fd, ra.data.get(), kReadAheadSize, 0);
    if (got < 0) {
      t_lastError = WsaErrorFromErrno(errno);
      return SOCKET_ERROR;
    }
    size_t n = std::min(want, static_cast<size_t>(got));
    std::memcpy(lpBuf, ra.data.get(), n);
    ra.pos = n;
    ra.len = static_cast<size_t>(got);
    return static_cast<int>(n);
  }
  ssize_t n = recv(e->fd, lpBuf, want, nFlags);
  if (n < 0) {
    t_lastError = WsaErrorFromErrno(errno);
    return SOCKET_ERROR;
  }
  return static_cast<int>(n);
}

int CAsyncSocket::Send(const void* lpBuf, int nBufLen, int nFlags) {
  SocketEntry* e = Own();
  if (!e) return SOCKET_ERROR;
  ssize_t n = send(e->fd, lpBuf, static_cast<size_t>(nBufLen < 0 ? 0 : nBufLen), nFlags | MSG_NOSIGNAL);
  if (n < 0) {
    int err = errno;
    if (err == EAGAIN || err == EWOULDBLOCK) {
      e->armed |= FD_WRITE;
      e->stalled = false;
    }
    t_lastError = WsaErrorFromErrno(err);
    return SOCKET_ERROR;
  }
  return static_cast<int>(n);
}

BOOL CAsyncSocket::GetPeerName(SOCKADDR* lpSockAddr, int* lpSockAddrLen) {
  SocketEntry* e = Own();
  if (!e) return FALSE;
  socklen_t len = static_cast<socklen_t>(*lpSockAddrLen);
  if (getpeername(e->fd, lpSockAddr, &len) != 0) return Fail(WsaErrorFromErrno(errno));
  *lpSockAddrLen = static_cast<int>(len);
  return TRUE;
}

void CAsyncSocket::DoCallBack(WPARAM wParam, LPARAM lParam) {
  SocketEntry* e = FindOnThisThread(static_cast<SOCKET>(wParam));
  if (!e) return;
  CAsyncSocket* socket = e->owner.load();
  if (!socket) return;  // destroyed on another thread; closed at the next look at the queue
  int fd = e->fd;
  int error = WSAGETSELECTERROR(lParam);
  switch (WSAGETSELECTEVENT(lParam)) {
    case FD_READ: {
      // A read notification that waited in a queue may be stale by now; only a socket that
      // still has something to read (or an error to report) hears of it.
      if (error == 0 && e->Buffered() == 0) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 0) != 1) break;
      }
      socket->OnReceive(error);
      break;
    }
    case FD_WRITE: socket->OnSend(error); break;
    case FD_OOB: socket->OnOutOfBandData(error); break;
    case FD_ACCEPT: socket->OnAccept(error); break;
    case FD_CONNECT: socket->OnConnect(error); break;
    case FD_CLOSE: socket->OnClose(error); break;
    default: break;
  }
}

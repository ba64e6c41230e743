#include "platform/async_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/thread_queue.h"

namespace {

enum class SockState { kIdle, kConnecting, kConnected, kListening, kFailed };

// Stream data already taken from the kernel but not yet from the socket. A small receive (the
// download reads in 1024-byte blocks) fills it with one recv() so that the next receives cost no
// system call. It belongs to the connection, not to the object: a detached handle keeps it.
constexpr size_t kReadAheadSize = 64 * 1024;

struct ReadAhead {
  std::unique_ptr<char[]> data = std::make_unique<char[]>(kReadAheadSize);
  size_t pos = 0;
  size_t len = 0;
  size_t Buffered() const { return len - pos; }
};

struct SocketThread;

}  // namespace

struct SocketEntry {
  SOCKET handle = INVALID_SOCKET;
  int fd = -1;
  // The owning thread: its never-repeating id, which any thread may compare with its own, and
  // its socket window, the one way another thread may reach it. Both are fixed at registration.
  DWORD threadId = 0;
  uintptr_t notifyHwnd = 0;
  // Cleared by a destructor running on another thread (the owning thread then closes the
  // socket) and when the socket's thread ends; notifications to a cleared owner are dropped.
  std::atomic<CAsyncSocket*> owner{nullptr};
  // False once the owning thread has ended and closed the descriptor.
  std::atomic<bool> live{true};
  SocketThread* thread = nullptr;
  long selected = 0;
  // Notifications that may be posted now; each is cleared when posted and set again by the
  // operation that re-enables it.
  long armed = 0;
  SockState state = SockState::kIdle;
  bool closeSent = false;
  // Readiness was reported that no armed notification could carry (for example a hang-up
  // while reading is not re-enabled): leave the descriptor out of poll until re-enabled, so the
  // thread does not spin.
  bool stalled = false;
  // An error the readiness check took off the socket (the kernel reports it only once); the
  // next receive reports it, as the application expects.
  int pendingErrno = 0;
  // Made by the first small receive; while it holds bytes the socket counts as readable
  // whatever poll() says, and a close or error behind them waits until they are read.
  std::unique_ptr<ReadAhead> ahead;
  size_t Buffered() const { return ahead ? ahead->Buffered() : 0; }
};

namespace {

thread_local int t_lastError = 0;
std::atomic<SOCKET> g_nextHandle{0x1000};

// Descriptors of live handles, process-wide, so that a detached handle can be attached to
// another object; a detached handle's unread bytes wait here for the next owner.
struct HandleRec {
  int fd = -1;
  std::unique_ptr<ReadAhead> parked;
};
std::mutex g_handleMutex;
std::unordered_map<SOCKET, HandleRec>& HandleTable() {
  static auto* table = new std::unordered_map<SOCKET, HandleRec>;
  return *table;
}

struct DeferredNote {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

// Ends a handle's life in the process-wide table and closes its descriptor.
void CloseHandleAndFd(SOCKET handle, int fd) {
  {
    std::lock_guard<std::mutex> lock(g_handleMutex);
    HandleTable().erase(handle);
  }
  if (fd >= 0) close(fd);
}

// The sockets of one thread, its notification window and its deferred notifications. Only the
// owning thread touches it.
struct SocketThread : ThreadQueue::PollSource {
  uintptr_t hwnd = 0;
  std::unordered_map<SOCKET, std::shared_ptr<SocketEntry>> entries;
  std::deque<DeferredNote> deferred;
  std::vector<SocketEntry*> polled;

  SocketThread() {
    hwnd = ThreadQueue::CreateThreadWindow(
        [this](uintptr_t, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
          if (msg == WM_SOCKET_NOTIFY || msg == WM_SOCKET_DEAD) {
            if (wParam != 0 || lParam != 0) deferred.push_back(DeferredNote{msg, wParam, lParam});
            ProcessDeferred();
          }
          return 0;
        });
    ThreadQueue::AddPollSource(this);
  }
  ~SocketThread() override {
    ThreadQueue::RemovePollSource(this);
    ThreadQueue::DestroyThreadWindow(hwnd);
    // Sockets left open when their thread ends can no longer be served: close them, and leave
    // their objects (which may live on elsewhere) an entry that says so.
    for (auto& [handle, e] : entries) {
      e->owner = nullptr;
      CloseHandleAndFd(handle, e->fd);
      e->live = false;
    }
  }

  // Closes the sockets whose objects were destroyed on another thread.
  void ReleaseAbandoned() {
    for (auto it = entries.begin(); it != entries.end();) {
      if (it->second->owner.load() != nullptr) {
        ++it;
        continue;
      }
      SOCKET handle = it->first;
      CloseHandleAndFd(handle, it->second->fd);
      std::erase_if(deferred, [&](const DeferredNote& n) { return n.wParam == handle; });
      it = entries.erase(it);
    }
  }

  // Delivers the deferred notifications in order. A handler may run a message loop that comes
  // back here; each note is taken off the queue before it is delivered, so none runs twice.
  void ProcessDeferred() {
    while (!deferred.empty()) {
      DeferredNote note = deferred.front();
      deferred.pop_front();
      if (note.msg == WM_SOCKET_DEAD) {
        // The handle is gone for good: forget it and whatever else was deferred for it.
        std::erase_if(deferred, [&](const DeferredNote& n) { return n.wParam == note.wParam; });
        continue;
      }
      CAsyncSocket::DoCallBack(note.wParam, note.lParam);
    }
  }

  void Post(SocketEntry* e, long event, int error) {
    if (!(e->selected & event)) return;
    ThreadQueue::PostMessage(hwnd, WM_SOCKET_NOTIFY, e->handle, WSAMAKESELECTREPLY(event, error));
  }

  void AppendPollFds(std::vector<pollfd>& fds) override {
    polled.clear();
    ReleaseAbandoned();
    for (auto& [handle, entry] : entries) {
      SocketEntry* e = entry.get();
      if (e->stalled) continue;
      long want = e->armed & e->selected;
      // Bytes read ahead are readable now, with no descriptor to wait on. Posting here (the
      // queue does not sleep after a source posted) keeps the notification coming after every
      // receive that leaves some behind, yet only once per look at the queue.
      bool buffered = e->state == SockState::kConnected && e->Buffered() > 0;
      if (buffered && (want & FD_READ)) {
        e->armed &= ~FD_READ;
        Post(e, FD_READ, 0);
        want &= ~FD_READ;
      }
      short events = 0;
      switch (e->state) {
        case SockState::kConnecting:
          events = POLLOUT;
          break;
        case SockState::kConnected:
          if (e->closeSent) break;
          // A close is seen by peeking when the socket turns readable, so reading is watched
          // while FD_READ is enabled (or, without FD_READ, while FD_CLOSE is). Not while bytes
          // read ahead remain: the close comes after them.
          if (!buffered && ((want & FD_READ) || (!(e->selected & FD_READ) && (want & FD_CLOSE)))) events |= POLLIN;
          if (want & FD_WRITE) events |= POLLOUT;
          if (want & FD_OOB) events |= POLLPRI;
          break;
        case SockState::kListening:
          if (want & FD_ACCEPT) events |= POLLIN;
          break;
        default:
          break;
      }
      if (!events) continue;
      fds.push_back(pollfd{e->fd, events, 0});
      polled.push_back(e);
    }
  }

  void OnPollResult(const pollfd* fds, size_t count) override {
    for (size_t i = 0; i < count && i < polled.size(); ++i) {
      short re = fds[i].revents;
      if (!re) continue;
      SocketEntry* e = polled[i];
      bool posted = false;
      if (e->state == SockState::kConnecting) {
        int err = 0;
        socklen_t len = sizeof err;
        getsockopt(e->fd, SOL_SOCKET, SO_ERROR, &err, &len);
        e->state = err ? SockState::kFailed : SockState::kConnected;
        Post(e, FD_CONNECT, err ? WsaErrorFromErrno(err) : 0);
        continue;
      }
      if (e->state == SockState::kListening) {
        if (re & POLLIN) {
          e->armed &= ~FD_ACCEPT;
          Post(e, FD_ACCEPT, 0);
          posted = true;
        }
      } else if (e->state == SockState::kConnected) {
        if ((re & POLLPRI) && (e->armed & FD_OOB)) {
          e->armed &= ~FD_OOB;
          Post(e, FD_OOB, 0);
          posted = true;
        }
        if ((fds[i].events & POLLIN) && (re & (POLLIN | POLLHUP | POLLERR))) {
          char c;
          ssize_t n = recv(e->fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
          if (n > 0) {
            if ((e->armed & e->selected) & FD_READ) {
              e->armed &= ~FD_READ;
              Post(e, FD_READ, 0);
              posted = true;
            }
          } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            int err = n == 0 ? 0 : WsaErrorFromErrno(errno);
            if (n < 0) e->pendingErrno = errno;
            e->closeSent = true;
            Post(e, FD_CLOSE, err);
            posted = true;
          }
        }
        if ((re & POLLOUT) && (e->armed & FD_WRITE)) {
          e->armed &= ~FD_WRITE;
          Post(e, FD_WRITE, 0);
          posted = true;
        }
      }
      if (!posted && (re & (POLLERR | POLLHUP | POLLNVAL))) e->stalled = true;
    }
  }
};

// A plain pointer (nothing to destroy at thread exit by itself): the queue ends it at thread
// exit, before the queue itself goes, since the socket state lives on the queue.
thread_local SocketThread* t_sockets = nullptr;

SocketThread& Sockets() {
  if (!t_sockets) {
    t_sockets = new SocketThread;
    ThreadQueue::AtThreadExit([] {
      delete t_sockets;
      t_sockets = nullptr;
    });
  }
  return *t_sockets;
}

std::shared_ptr<SocketEntry> Register(CAsyncSocket* owner, SOCKET handle, int fd, long lEvent, SockState state) {
  SocketThread& st = Sockets();
  auto entry = std::make_shared<SocketEntry>();
  entry->handle = handle;
  entry->fd = fd;
  entry->threadId = ThreadQueue::GetCurrentThreadId();
  entry->notifyHwnd = st.hwnd;
  entry->owner = owner;
  entry->thread = &st;
  entry->selected = lEvent;
  entry->armed = FD_ALL_EVENTS;
  entry->state = state;
  st.entries[handle] = entry;
  return entry;
}

void Unregister(SocketEntry* e) {
  SocketThread* st = e->thread;
  SOCKET handle = e->handle;
  std::erase_if(st->deferred, [&](const DeferredNote& n) { return n.wParam == handle; });
  st->entries.erase(handle);
}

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

uintptr_t SocketNotifyWindow() { return Sockets().hwnd; }

void DeferSocketNotification(UINT msg, WPARAM wParam, LPARAM lParam) {
  Sockets().deferred.push_back(DeferredNote{msg, wParam, lParam});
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
  if (!t_sockets) return nullptr;
  auto it = t_sockets->entries.find(hSocket);
  return it == t_sockets->entries.end() ? nullptr : it->second->owner.load();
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

BOOL CAsyncSocket::ShutDown(int nHow) {
  SocketEntry* e = Own();
  if (!e) return FALSE;
  if (shutdown(e->fd, nHow) != 0) return Fail(WsaErrorFromErrno(errno));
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

BOOL CAsyncSocket::GetSockName(SOCKADDR* lpSockAddr, int* lpSockAddrLen) {
  SocketEntry* e = Own();
  if (!e) return FALSE;
  socklen_t len = static_cast<socklen_t>(*lpSockAddrLen);
  if (getsockname(e->fd, lpSockAddr, &len) != 0) return Fail(WsaErrorFromErrno(errno));
  *lpSockAddrLen = static_cast<int>(len);
  return TRUE;
}

void CAsyncSocket::DoCallBack(WPARAM wParam, LPARAM lParam) {
  if (!t_sockets) return;
  auto it = t_sockets->entries.find(static_cast<SOCKET>(wParam));
  if (it == t_sockets->entries.end()) return;
  CAsyncSocket* socket = it->second->owner.load();
  if (!socket) return;  // destroyed on another thread; closed at the next look at the queue
  int fd = it->second->fd;
  int error = WSAGETSELECTERROR(lParam);
  switch (WSAGETSELECTEVENT(lParam)) {
    case FD_READ: {
      // A read notification that waited in a queue may be stale by now; only a socket that
      // still has something to read (or an error to report) hears of it.
      if (error == 0 && it->second->Buffered() == 0) {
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

#include "net/sync_proxy_socket.h"

#include <chrono>
#include <new>
#include <stdexcept>
#include <system_error>

#include "settings/settings.h"
#include "platform/thread_queue.h"

namespace {

constexpr UINT_PTR kConnectTimerId = 100;
constexpr UINT_PTR kPumpTimerId = 1;

using Clock = std::chrono::steady_clock;

}  // namespace

CSyncProxySocket::CSyncProxySocket() : m_nTimeoutMs(static_cast<int>(g_nHttpTimeoutMs)) {}

CSyncProxySocket::~CSyncProxySocket() { CSyncProxySocket::Close(); }

BOOL CSyncProxySocket::Create() {
  try {
    return CAsyncSocket::Create(0, SOCK_STREAM, FD_ALL_EVENTS, nullptr);
  } catch (...) {
    return FALSE;
  }
}

int CSyncProxySocket::ConnectAndWait(const char* lpszHost, int nPort) {
  bool viaProxy = m_ProxySettings.nProxyType != PROXY_NONE;
  if (!viaProxy) {
    in_addr addr{};
    if (!LookupHostIPv4(lpszHost, &addr)) return -1;
  }
  uintptr_t hwnd = 0;
  try {
    // An attempt that failed at once has nothing to wait for; waiting out the timeout would
    // only delay the same answer.
    if (!Connect(lpszHost, static_cast<UINT>(nPort)) && WSAGetLastError() != WSAEWOULDBLOCK) return -1;
    hwnd = SocketNotifyWindow();
    ThreadQueue::SetTimer(hwnd, kConnectTimerId, static_cast<UINT>(m_nTimeoutMs));
    int result = -1;
    for (;;) {
      if (viaProxy ? m_bProxyConnected : m_bConnectFinished) {
        result = 0;
        break;
      }
      // Through a proxy the awaited flag never comes once the proxy has failed or the
      // connection to it was refused, so those end the wait at once.
      if (viaProxy && (m_bProxyFailed || (m_bConnectFinished && m_hSocket == INVALID_SOCKET))) break;
      MSG msg;
      if (!ThreadQueue::GetMessage(&msg, 0, 0, 0)) {
        // Leave the quit request for the thread's own loop.
        ThreadQueue::PostQuitMessage(static_cast<int>(msg.wParam));
        break;
      }
      ThreadQueue::TranslateMessage(&msg);
      ThreadQueue::DispatchMessage(&msg);
      if (msg.message == WM_TIMER && msg.hwnd == hwnd && msg.wParam == kConnectTimerId) break;
    }
    ThreadQueue::KillTimer(hwnd, kConnectTimerId);
    return result;
  } catch (...) {
    if (hwnd) ThreadQueue::KillTimer(hwnd, kConnectTimerId);
    return -1;
  }
}

int CSyncProxySocket::SendAll(const void* lpData, int nLength) {
  if (m_pbBlocking) {
    WSASetLastError(WSAEINPROGRESS);
    return 0;
  }
  const char* p = static_cast<const char*>(lpData);
  int remain = nLength;
  while (remain > 0) {
    int n = SendWithTimeout(p, remain, 0);
    if (n == -1) return -1;
    p += n;
    remain -= n;
  }
  return nLength - remain;
}

int CSyncProxySocket::SendWithTimeout(const void* lpData, int nLength, int nFlags) {
  auto deadline = Clock::now() + std::chrono::milliseconds(m_nTimeoutMs);
  for (;;) {
    int n = CAsyncProxySocket::Send(lpData, nLength, nFlags);
    if (n != SOCKET_ERROR) return n;
    if (WSAGetLastError() != WSAEWOULDBLOCK) return -1;
    if (!WaitForSocketEvent(FD_WRITE)) return -1;
    if (Clock::now() > deadline) return -1;
  }
}

int CSyncProxySocket::ReceiveWithTimeout(void* lpBuf, int nLength) {
  if (m_pbBlocking) {
    WSASetLastError(WSAEINPROGRESS);
    return 0;
  }
  // Data already at hand costs no look at the clock (the download receives a kilobyte at a time).
  int n = CAsyncProxySocket::Receive(lpBuf, nLength);
  if (n != SOCKET_ERROR) return n;
  auto deadline = Clock::now() + std::chrono::milliseconds(m_nTimeoutMs);
  for (;;) {
    if (WSAGetLastError() != WSAEWOULDBLOCK) return -1;
    if (!WaitForSocketEvent(FD_READ)) return -1;
    if (Clock::now() > deadline) return -1;
    n = CAsyncProxySocket::Receive(lpBuf, nLength);
    if (n != SOCKET_ERROR) return n;
  }
}

BOOL CSyncProxySocket::WaitForSocketEvent(long lEvent) {
  BOOL bWaiting = TRUE;
  m_pbBlocking = &bWaiting;
  uintptr_t hwnd = SocketNotifyWindow();
  if (!ThreadQueue::SetTimer(hwnd, kPumpTimerId, static_cast<UINT>(m_nPumpTickMs))) {
    // Never leave the running-wait field pointing at this frame's flag.
    m_pbBlocking = nullptr;
    throw std::runtime_error("no timer for the socket wait");
  }
  // However the wait ends (an exception from an idle handler included), the pump timer goes and
  // the running-wait field stops pointing at this frame's flag. A cancelled wait has had the
  // field cleared already and leaves the object alone (a handler may have deleted it).
  struct WaitEnd {
    CSyncProxySocket* self;
    uintptr_t hwnd;
    BOOL* flag;
    ~WaitEnd() {
      ThreadQueue::KillTimer(hwnd, kPumpTimerId);
      if (*flag && self->m_pbBlocking == flag) self->m_pbBlocking = nullptr;
    }
  } end{this, hwnd, &bWaiting};
  bool bPeek = true;
  while (bWaiting) {
    try {
      MSG msg;
      if (ThreadQueue::PeekMessage(&msg, hwnd, WM_SOCKET_NOTIFY, WM_SOCKET_DEAD, PM_REMOVE)) {
        if (msg.message == WM_SOCKET_NOTIFY && static_cast<SOCKET>(msg.wParam) == m_hSocket) {
          long event = WSAGETSELECTEVENT(msg.lParam);
          if (event == FD_CLOSE) break;
          if (event == lEvent) {
            if (lEvent == FD_CONNECT) m_nConnectError = WSAGETSELECTERROR(msg.lParam);
            break;
          }
        }
        // Notifications of other sockets (and the rest of this one's) are kept for later.
        if (msg.wParam != 0 || msg.lParam != 0) DeferSocketNotification(msg.message, msg.wParam, msg.lParam);
        bPeek = true;
      } else if (ThreadQueue::PeekMessage(&msg, hwnd, WM_TIMER, WM_TIMER, PM_REMOVE)) {
        break;  // One pump tick passed: the caller looks at its clock.
      }
      if (bPeek && ThreadQueue::PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE)) {
        if (OnWaitIdle())
          ThreadQueue::RunIdle(-1);
        else
          bPeek = false;
      } else {
        ThreadQueue::WaitMessage();
        bPeek = true;
      }
    } catch (const std::bad_alloc&) {
      // The queue could not grow (or lock): trying the same round again would fail the same
      // way, so the wait ends as a failed operation instead of spinning. Anything else comes
      // from an idle handler and is the caller's to see.
      WSASetLastError(WSAENOBUFS);
      return FALSE;
    } catch (const std::system_error&) {
      WSASetLastError(WSAENOBUFS);
      return FALSE;
    }
  }
  if (!bWaiting) {
    WSASetLastError(WSAEINTR);
    return FALSE;
  }
  // An empty notification makes the window deliver what was deferred, once a loop runs.
  ThreadQueue::PostMessage(hwnd, WM_SOCKET_NOTIFY, 0, 0);
  return TRUE;
}

BOOL CSyncProxySocket::OnWaitIdle() {
  MSG msg;
  // A thread asked to end (a quit request waits in its queue) gives up the wait instead of
  // sitting out the timeout; the request stays queued for the thread's own loop.
  if (ThreadQueue::PeekMessage(&msg, 0, WM_QUIT, WM_QUIT, PM_NOREMOVE)) {
    CancelBlockingCall();
    return FALSE;
  }
  if (ThreadQueue::PeekMessage(&msg, 0, WM_PAINT, WM_PAINT, PM_REMOVE)) ThreadQueue::DispatchMessage(&msg);
  return FALSE;
}

void CSyncProxySocket::CancelBlockingCall() {
  if (!m_pbBlocking) return;
  *m_pbBlocking = FALSE;
  m_pbBlocking = nullptr;
}

void CSyncProxySocket::Close() {
  if (m_hSocket != INVALID_SOCKET) {
    AsyncSelect(0);
    // On a thread that does not own the socket this changes nothing (WSAEINVAL), and the handle
    // stays for the destructor to hand back to the owning thread.
    CAsyncProxySocket::Close();
  }
  m_pbBlocking = nullptr;
  m_nConnectError = -1;
  m_bProxyFailed = FALSE;
  m_bConnectFinished = FALSE;
}

void CSyncProxySocket::OnReceive(int nErrorCode) {
  CAsyncProxySocket::OnReceive(nErrorCode);
  if (nErrorCode != 0) Close();
}

void CSyncProxySocket::OnConnect(int nErrorCode) {
  CAsyncProxySocket::OnConnect(nErrorCode);
  if (nErrorCode != 0) Close();
  m_bConnectFinished = TRUE;
}

void CSyncProxySocket::OnProxyError(int) { m_bProxyFailed = TRUE; }

void CSyncProxySocket::OnProxyBound(uint32_t*, uint16_t*) {}

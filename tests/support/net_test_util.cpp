/*
 * Gives socket tests an isolated loopback network, a message pump with a deadline, and a peer
 * whose behaviour a test writes as a script. A ScriptedPeer is listening by the time its
 * constructor returns, so a client can connect at once while the script waits on its own thread.
 * The script gets the connected descriptor and uses the static helpers on it; the descriptor is
 * closed when the script returns.
 */
#include "tests/support/net_test_util.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/thread_queue.h"

bool EnterLoopbackOnlyNetwork(std::string* pError) {
  // Remembered for the whole process: once a call has succeeded, later ones return true without
  // making another namespace.
  static bool entered = false;
  if (entered) return true;
  // Only the calling thread moves; threads already running stay in the old network, which is why
  // this has to come before any is started.
  if (unshare(CLONE_NEWNET) != 0) {
    if (pError) *pError = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno) + " (needs root)";
    return false;
  }
  // Never sends anything: the ioctl calls need some socket, and it must be opened after the
  // unshare to refer to the new namespace's loopback.
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq req{};
  std::strncpy(req.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &req) == 0;
  if (up) {
    // The flags read just before are kept and the two bits added, as SIOCSIFFLAGS replaces the
    // whole set.
    req.ifr_flags = static_cast<short>(req.ifr_flags | IFF_UP | IFF_RUNNING);
    up = ioctl(fd, SIOCSIFFLAGS, &req) == 0;
  }
  if (fd >= 0) close(fd);
  if (!up) {
    if (pError) *pError = std::string("cannot bring loopback up: ") + std::strerror(errno);
    return false;
  }
  entered = true;
  return true;
}

bool PumpUntil(const std::function<bool()>& done, int limitMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  // A short thread timer makes GetMessage come back regularly to look at the condition.
  UINT_PTR timer = ThreadQueue::SetTimer(0, 0, 10);
  bool ok = false;
  for (;;) {
    // Looked at before the deadline, so a condition that already holds succeeds even with a limit
    // of 0, and one made true by the last message still counts.
    if (done()) {
      ok = true;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) break;
    MSG msg;
    if (!ThreadQueue::GetMessage(&msg, 0, 0, 0)) break;
    ThreadQueue::TranslateMessage(&msg);
    ThreadQueue::DispatchMessage(&msg);
  }
  ThreadQueue::KillTimer(0, timer);
  return ok;
}

ScriptedPeer::ScriptedPeer(Script script, int port) {
  m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  listen(m_listenFd, 4);
  socklen_t len = sizeof addr;
  // With port 0 the kernel chooses at bind, so the real number has to be read back.
  getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
  m_port = ntohs(addr.sin_port);
  // The thread gets copies of the descriptor and the script, and touches no member of the object.
  int listenFd = m_listenFd;
  m_thread = std::thread([listenFd, script = std::move(script)] {
    pollfd p{listenFd, POLLIN, 0};
    // Bounds the wait for a client to 20 s, so that Join returns even when nobody connects; the
    // script is then not run.
    if (poll(&p, 1, 20000) != 1) return;
    int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    script(fd);
    close(fd);
  });
}

ScriptedPeer::~ScriptedPeer() {
  // The thread may still be polling the listening descriptor, so it has to end before that is
  // closed.
  Join();
  if (m_listenFd >= 0) close(m_listenFd);
}

void ScriptedPeer::Join() {
  if (m_thread.joinable()) m_thread.join();
}

std::string ScriptedPeer::ReadExactly(int fd, size_t count) {
  std::string out;
  while (out.size() < count) {
    char buf[4096];
    // Never asks for more than is still missing, so bytes after `count` stay in the socket for the
    // next helper: for 5000, a first read of 4096 leaves at most 904 to ask for.
    ssize_t n = recv(fd, buf, std::min(sizeof buf, count - out.size()), 0);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

std::string ScriptedPeer::ReadUntil(int fd, const std::string& terminator, size_t limit) {
  std::string out;
  while (out.size() < limit) {
    char c;
    // One byte at a time, so that nothing behind the terminator is taken from the socket; the
    // terminator itself is part of the result.
    if (recv(fd, &c, 1, 0) != 1) break;
    out += c;
    if (out.size() >= terminator.size() &&
        out.compare(out.size() - terminator.size(), terminator.size(), terminator) == 0)
      break;
  }
  return out;
}

bool ScriptedPeer::WriteAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    // MSG_NOSIGNAL makes a write to a closed connection return an error here instead of raising
    // SIGPIPE, which would end the test process.
    ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

bool ScriptedPeer::WriteTrickled(int fd, const std::string& data, int pauseMs) {
  for (char c : data) {
    if (send(fd, &c, 1, MSG_NOSIGNAL) != 1) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  }
  return true;
}

bool ScriptedPeer::WaitPeerClosed(int fd, int limitMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) != 1) return false;
    char buf[256];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    // Data that still arrives is thrown away and the wait goes on against the same deadline; only
    // end of stream or an error counts as closed.
    if (n <= 0) return true;
  }
}

void ScriptedPeer::Reset(int fd) {
  // Lingering for zero seconds makes the later close send a reset and drop unsent data. Nothing
  // happens until that close, which the peer's thread does once the script returns.
  linger lg{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
}

int FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  close(fd);
  return port;
}

bool WaitForLoopbackPort(int port, int limitMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (std::chrono::steady_clock::now() < deadline) {
    // Each try takes a new socket, since one whose connect failed cannot be relied on for another.
    // A successful try is a real connection that the listener sees: a ScriptedPeer would spend its
    // only accept on it.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    if (ok) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

#include "platform/instance_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// The longest a copy spends on one connection: a peer that connects and says nothing does not
// hold up the next.
constexpr int kExchangeMs = 1000;

// The requests as they travel, one line each.
constexpr std::pair<InstanceRequest, const char*> kRequestWords[] = {
    {InstanceRequest::kShow, "show"}, {InstanceRequest::kToggle, "toggle"}, {InstanceRequest::kClose, "close"}};

const char* RequestWord(InstanceRequest request) {
  for (const auto& [r, word] : kRequestWords)
    if (r == request) return word;
  return "show";
}

bool ParseRequest(const std::string& line, InstanceRequest& request) {
  for (const auto& [r, word] : kRequestWords)
    if (line == word) {
      request = r;
      return true;
    }
  return false;
}

int MsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Reads one line (without its '\n') of at most 64 bytes before `deadline`.
bool ReadLine(int fd, Clock::time_point deadline, std::string& line) {
  line.clear();
  for (;;) {
    pollfd pfd{fd, POLLIN, 0};
    int ready = ::poll(&pfd, 1, MsLeft(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char c = 0;
    ssize_t n = ::recv(fd, &c, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (c == '\n') return true;
    if (line.size() >= 64) return false;
    line += c;
  }
}

// Sends one short line. MSG_NOSIGNAL: a peer that has gone fails the call instead of ending the
// process with SIGPIPE. A line this short fits the fresh socket's buffer in one call.
bool SendLine(int fd, const std::string& line) {
  const std::string bytes = line + "\n";
  ssize_t n;
  do n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(bytes.size());
}

bool PeerIsOwnUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred && cred.uid == ::geteuid();
}

bool SocketAddress(const std::string& path, sockaddr_un& addr) {
  addr = {};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

std::string SocketPathIn(const std::string& folder, const std::string& appDir) {
  return folder + "/" + InstanceChannelName(appDir);
}

// A folder that is ours alone: a real folder (not a link), owned by the user, closed to others.
bool IsPrivateFolder(const std::string& path, std::string& why) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    why = path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) why = path + " is not a folder";
  else if (st.st_uid != ::geteuid()) why = path + " belongs to another user";
  else if (st.st_mode & 077) why = path + " may be entered by other users";
  else return true;
  return false;
}

}  // namespace

std::string InstanceChannelFolder(const std::string& program, const std::string& runtimeDir, const std::string& tmpDir,
                                  std::string& why) {
  std::string folder;
  std::string ignored;
  if (!runtimeDir.empty() && runtimeDir[0] == '/' && IsPrivateFolder(runtimeDir, ignored)) {
    folder = runtimeDir + "/" + program;
  } else {
    folder = tmpDir + "/" + program + "-" + std::to_string(::geteuid());
  }
  // mkdir never follows a link at the name; the check after it sees what is there now.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    why = folder + ": " + std::strerror(errno);
    return "";
  }
  return IsPrivateFolder(folder, why) ? folder : "";
}

std::string UserInstanceChannelFolder(const std::string& program, std::string& why) {
  const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
  return InstanceChannelFolder(program, runtimeDir ? runtimeDir : "", "/tmp", why);
}

std::string InstanceChannelName(const std::string& appDir) {
  // FNV-1a over the path: the same on every build, so a client and an updater of different
  // versions find the same name.
  uint64_t hash = 1469598103934665603ULL;
  for (unsigned char c : appDir) {
    hash ^= c;
    hash *= 1099511628211ULL;
  }
  char text[40];
  std::snprintf(text, sizeof text, "instance-%016llx", static_cast<unsigned long long>(hash));
  return text;
}

pid_t AskInstance(const std::string& folder, const std::string& appDir, InstanceRequest request, int timeoutMs) {
  sockaddr_un addr;
  if (!SocketAddress(SocketPathIn(folder, appDir), addr)) return 0;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  pid_t pid = 0;
  std::string line;
  // The answering process must be the user's own, as the asking one must be for it.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && PeerIsOwnUser(fd) &&
      SendLine(fd, RequestWord(request)) && ReadLine(fd, deadline, line) &&
      line.rfind("ok ", 0) == 0) {
    long value = std::strtol(line.c_str() + 3, nullptr, 10);
    if (value > 0) pid = static_cast<pid_t>(value);
  }
  ::close(fd);
  return pid;
}

CInstanceChannel::Outcome CInstanceChannel::ClaimOrAsk(const std::string& folder, const std::string& appDir,
                                                       InstanceRequest request, int waitMs,
                                                       std::function<void(InstanceRequest)> onRequest,
                                                       std::string& why) {
  const std::string socketPath = SocketPathIn(folder, appDir);
  sockaddr_un addr;
  if (!SocketAddress(socketPath, addr)) {
    why = socketPath + ": the name is too long for a socket";
    return Outcome::kUnavailable;
  }
  const std::string lockPath = socketPath + ".lock";
  int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lockFd < 0) {
    why = lockPath + ": " + std::strerror(errno);
    return Outcome::kUnavailable;
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    if (::flock(lockFd, LOCK_EX | LOCK_NB) == 0) break;
    if (errno != EWOULDBLOCK && errno != EINTR) {
      why = lockPath + ": " + std::strerror(errno);
      ::close(lockFd);
      return Outcome::kUnavailable;
    }
    // Another copy holds the folder: it listens already, or will in a moment.
    if (AskInstance(folder, appDir, request, std::min(MsLeft(deadline), kExchangeMs)) > 0) {
      ::close(lockFd);
      return Outcome::kAnswered;
    }
    if (MsLeft(deadline) == 0) {
      why = "the running copy of " + appDir + " did not answer";
      ::close(lockFd);
      return Outcome::kNoAnswer;
    }
    pollfd none{-1, 0, 0};
    ::poll(&none, 0, std::min(MsLeft(deadline), 50));
  }
  // The lock is ours: a socket file at the name was left by a copy that has ended.
  ::unlink(socketPath.c_str());
  int listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd < 0 || ::bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd, 8) != 0 || ::pipe2(m_stopPipe, O_CLOEXEC) != 0) {
    why = socketPath + ": " + std::strerror(errno);
    if (listenFd >= 0) ::close(listenFd);
    ::unlink(socketPath.c_str());
    ::close(lockFd);
    return Outcome::kUnavailable;
  }
  m_socketPath = socketPath;
  m_lockFd = lockFd;
  m_listenFd = listenFd;
  m_onRequest = std::move(onRequest);
  m_thread = std::thread([this] { Serve(); });
  return Outcome::kFirst;
}

void CInstanceChannel::Serve() {
  for (;;) {
    pollfd pfds[2] = {{m_listenFd, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
    int ready = ::poll(pfds, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || pfds[1].revents) return;
    int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    Answer(fd);
  }
}

void CInstanceChannel::Answer(int fd) {
  std::string line;
  InstanceRequest request;
  bool taken = PeerIsOwnUser(fd) && ReadLine(fd, Clock::now() + std::chrono::milliseconds(kExchangeMs), line) &&
               ParseRequest(line, request) && SendLine(fd, "ok " + std::to_string(::getpid()));
  ::close(fd);
  if (taken && m_onRequest) m_onRequest(request);
}

void CInstanceChannel::Close() {
  if (m_thread.joinable()) {
    char stop = 1;
    (void)!::write(m_stopPipe[1], &stop, 1);
    m_thread.join();
  }
  for (int* fd : {&m_stopPipe[0], &m_stopPipe[1], &m_listenFd}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  // The name goes while the lock is still held, so it never removes a later copy's socket.
  if (!m_socketPath.empty()) ::unlink(m_socketPath.c_str());
  m_socketPath.clear();
  if (m_lockFd >= 0) ::close(m_lockFd);
  m_lockFd = -1;
}

CInstanceChannel::~CInstanceChannel() { Close(); }

// ctest-labels: threaded
// Loopback sockets on the test thread's own queue: the notifications, their order and their
// re-enabling, the WinSock error numbers, and what other threads may do with a socket.
#include "platform/async_socket.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/thread_queue.h"
#include "tests/support/net_test_util.h"

namespace {

struct Recorder : CAsyncSocket {
  std::vector<std::pair<long, int>> log;
  int Count(long event) const {
    int n = 0;
    for (auto& e : log) n += e.first == event;
    return n;
  }
  void OnReceive(int e) override { log.push_back({FD_READ, e}); }
  void OnSend(int e) override { log.push_back({FD_WRITE, e}); }
  void OnAccept(int e) override { log.push_back({FD_ACCEPT, e}); }
  void OnConnect(int e) override { log.push_back({FD_CONNECT, e}); }
  void OnClose(int e) override { log.push_back({FD_CLOSE, e}); }
};

// Creates `s` bound to a free loopback port and returns the port (0 on failure).
int CreateOnFreePort(CAsyncSocket& s) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    int port = FreeLoopbackPort();
    if (s.Create(static_cast<UINT>(port), SOCK_STREAM, FD_ALL_EVENTS, "127.0.0.1")) return port;
  }
  ADD_FAILURE() << "no free port";
  return 0;
}

// The descriptor of this process's connection to the loopback port `peerPort` (the platform
// keeps descriptors to itself), found among the open descriptors by its peer; -1 when none.
int DescriptorConnectedTo(int peerPort) {
  int found = -1;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  while (dirent* ent = readdir(dir)) {
    int fd = atoi(ent->d_name);
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0 || a.sin_family != AF_INET) continue;
    if (ntohs(a.sin_port) == peerPort) found = fd;
  }
  closedir(dir);
  return found;
}

// A listener on a free loopback port, a client connected to it and the server's end accepted;
// the port is written to `port`.
template <typename Socket>
void ConnectPair(Socket& listener, Socket& client, Socket& server, int* port) {
  *port = CreateOnFreePort(listener);
  ASSERT_NE(*port, 0);
  ASSERT_TRUE(listener.Listen());
  ASSERT_TRUE(client.Create());
  client.Connect("127.0.0.1", *port);
  ASSERT_TRUE(PumpUntil([&] { return client.Count(FD_WRITE) == 1 && listener.Count(FD_ACCEPT) == 1; }));
  ASSERT_TRUE(listener.Accept(server));
}

TEST(AsyncSocket, ConnectAcceptReadWriteAndCloseNotifications) {
  Recorder listener, client, server;
  const int listenPort = CreateOnFreePort(listener);
  ASSERT_NE(listenPort, 0);
  ASSERT_TRUE(listener.Listen());
  ASSERT_TRUE(client.Create());
  BOOL started = client.Connect("127.0.0.1", listenPort);
  EXPECT_TRUE(started || WSAGetLastError() == WSAEWOULDBLOCK);

  ASSERT_TRUE(PumpUntil([&] { return client.Count(FD_WRITE) == 1 && listener.Count(FD_ACCEPT) == 1; }));
  // The connect comes first, then the first chance to write.
  ASSERT_GE(client.log.size(), 2u);
  EXPECT_EQ(client.log[0], std::make_pair(FD_CONNECT, 0));
  EXPECT_EQ(client.log[1], std::make_pair(FD_WRITE, 0));
  ASSERT_TRUE(listener.Accept(server));

  // Two sends before the client reads: one read notification until the client receives.
  ASSERT_EQ(server.Send("hel", 3), 3);
  ASSERT_TRUE(PumpUntil([&] { return client.Count(FD_READ) == 1; }));
  ASSERT_EQ(server.Send("lo", 2), 2);
  PumpUntil([] { return false; }, 100);
  EXPECT_EQ(client.Count(FD_READ), 1);
  char buf[16] = {};
  int n = client.Receive(buf, 3);
  ASSERT_EQ(n, 3);
  ASSERT_TRUE(PumpUntil([&] { return client.Count(FD_READ) == 2; }));
  n += client.Receive(buf + n, sizeof buf - n);
  EXPECT_EQ(std::string(buf, n), "hello");
  EXPECT_EQ(client.Receive(buf, sizeof buf), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

  // An orderly close: one FD_CLOSE with no error, then reads give 0.
  server.Close();
  ASSERT_TRUE(PumpUntil([&] { return client.Count(FD_CLOSE) == 1; }));
  EXPECT_EQ(client.log.back(), std::make_pair(FD_CLOSE, 0));
  EXPECT_EQ(client.Receive(buf, sizeof buf), 0);
  PumpUntil([] { return false; }, 50);
  EXPECT_EQ(client.Count(FD_CLOSE), 1);
}

TEST(AsyncSocket, ErrorsKeepTheirWinSockNumbers) {
  Recorder probe;
  int closedPort = CreateOnFreePort(probe);  // bound, never listening: connections are refused
  ASSERT_NE(closedPort, 0);
  Recorder client;
  ASSERT_TRUE(client.Create());
  client.Connect("127.0.0.1", closedPort);
  ASSERT_TRUE(PumpUntil([&] { return client.Count(FD_CONNECT) == 1; }));
  EXPECT_EQ(client.log[0], std::make_pair(FD_CONNECT, WSAECONNREFUSED));

  CAsyncSocket none;
  char c;
  EXPECT_EQ(none.Receive(&c, 1), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  EXPECT_EQ(none.Send(&c, 1), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  ASSERT_TRUE(none.Create());
  EXPECT_FALSE(none.Connect(static_cast<const char*>(nullptr), 80));
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
  EXPECT_FALSE(none.Create());  // already has a socket

  in_addr addr{};
  EXPECT_TRUE(LookupHostIPv4("10.1.2.3", &addr));
  EXPECT_EQ(addr.s_addr, inet_addr("10.1.2.3"));
  EXPECT_TRUE(LookupHostIPv4("localhost", &addr));
  EXPECT_EQ(addr.s_addr, htonl(INADDR_LOOPBACK));
  EXPECT_FALSE(LookupHostIPv4("", &addr));
  EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);

  EXPECT_EQ(WsaErrorFromErrno(EAGAIN), WSAEWOULDBLOCK);
  EXPECT_EQ(WsaErrorFromErrno(EINPROGRESS), WSAEWOULDBLOCK);
  EXPECT_EQ(WsaErrorFromErrno(ECONNRESET), WSAECONNRESET);
  EXPECT_EQ(WsaErrorFromErrno(ETIMEDOUT), WSAETIMEDOUT);
}

TEST(AsyncSocket, DeferredNotificationsArriveLaterAndStaleReadsAreDropped) {
  Recorder listener, client, server;
  int listenPort = 0;
  ASSERT_NO_FATAL_FAILURE(ConnectPair(listener, client, server, &listenPort));

  // A notification kept aside is delivered when the window next runs (an empty notification).
  DeferSocketNotification(WM_SOCKET_NOTIFY, client.m_hSocket, WSAMAKESELECTREPLY(FD_WRITE, 0));
  EXPECT_EQ(client.Count(FD_WRITE), 1);
  ThreadQueue::PostMessage(SocketNotifyWindow(), WM_SOCKET_NOTIFY, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return client.Count(FD_WRITE) == 2; }));

  // A read notification whose data is gone by the time it is delivered is dropped.
  ASSERT_EQ(server.Send("x", 1), 1);
  MSG msg;
  ASSERT_TRUE(PumpUntil([&] {
    // Take the client's read notification off the queue; let the rest through.
    while (ThreadQueue::PeekMessage(&msg, SocketNotifyWindow(), WM_SOCKET_NOTIFY, WM_SOCKET_NOTIFY, PM_REMOVE)) {
      if (msg.wParam == client.m_hSocket && WSAGETSELECTEVENT(msg.lParam) == FD_READ) return true;
      ThreadQueue::DispatchMessage(&msg);
    }
    return false;
  }));
  char c;
  ASSERT_EQ(client.Receive(&c, 1), 1);
  ThreadQueue::DispatchMessage(&msg);
  EXPECT_EQ(client.Count(FD_READ), 0);

  // Notifications of a closed socket are forgotten with it.
  DeferSocketNotification(WM_SOCKET_NOTIFY, client.m_hSocket, WSAMAKESELECTREPLY(FD_WRITE, 0));
  client.Close();
  ThreadQueue::PostMessage(SocketNotifyWindow(), WM_SOCKET_NOTIFY, 0, 0);
  PumpUntil([] { return false; }, 30);
  EXPECT_EQ(client.Count(FD_WRITE), 2);
}

struct EndCase {
  const char* name;
  bool reset;
  int closeError;  // of FD_CLOSE and of the receive after the data
};

// Small receives are served from bytes read ahead of them. The peer's data and its end arrive
// before the first receive, so the kernel holds nothing but the end once the first receive has
// taken everything into memory: the socket must stay readable until the bytes are gone, and
// only then report the end.
TEST(AsyncSocket, BytesReadAheadStayReadableAndComeBeforeTheEnd) {
  std::string data(5000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 23);
  const EndCase cases[] = {{"orderly close", false, 0}, {"reset", true, WSAECONNRESET}};
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The peer sends only once the client has seen its connection made: a reset that came
    // first would be reported as a failed connect, and there would be nothing to read.
    std::atomic<bool> connected{false};
    ScriptedPeer peer([&](int fd) {
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!connected && std::chrono::steady_clock::now() < until) std::this_thread::yield();
      ScriptedPeer::WriteAll(fd, data);
      if (c.reset) ScriptedPeer::Reset(fd);
    });
    Recorder client;
    ASSERT_TRUE(client.Create());
    client.Connect("127.0.0.1", peer.Port());
    bool madeIt = PumpUntil([&] { return client.Count(FD_CONNECT) == 1; });
    // Found while the connection still has its peer (a reset leaves it none).
    const int fd = DescriptorConnectedTo(peer.Port());
    connected = true;
    ASSERT_TRUE(madeIt);
    ASSERT_EQ(client.log[0], std::make_pair(FD_CONNECT, 0));
    ASSERT_TRUE(PumpUntil([&] { return client.Count(FD_READ) == 1; }));
    peer.Join();
    // The end is in the kernel too: poll() reports the peer's close or reset (waiting for that
    // alone, as the data is readable already).
    ASSERT_GE(fd, 0);
    pollfd end{fd, POLLRDHUP, 0};
    ASSERT_EQ(poll(&end, 1, 10000), 1) << "the peer's end never arrived";

    std::string got;
    char buf[1000];
    int n = client.Receive(buf, sizeof buf);
    ASSERT_EQ(n, 1000);
    got.append(buf, n);
    // A peek sees the bytes in memory and leaves them there.
    ASSERT_EQ(client.Receive(buf, 3, MSG_PEEK), 3);
    EXPECT_EQ(std::string(buf, 3), data.substr(1000, 3));

    // The thread wakes for the bytes in memory although poll() has only the end to report:
    // the wait ends with the read notification, long before the guard timer.
    UINT_PTR guard = ThreadQueue::SetTimer(0, 0, 5000);
    ThreadQueue::WaitMessage();
    MSG msg;
    EXPECT_FALSE(ThreadQueue::PeekMessage(&msg, 0, WM_TIMER, WM_TIMER, PM_NOREMOVE));
    ThreadQueue::KillTimer(0, guard);

    for (int reads = 1; got.size() < data.size(); ++reads) {
      ASSERT_TRUE(PumpUntil([&] { return client.Count(FD_READ) > reads || client.Count(FD_CLOSE) > 0; }));
      ASSERT_EQ(client.Count(FD_CLOSE), 0) << "the end overtook the data after " << got.size() << " bytes";
      n = client.Receive(buf, sizeof buf);
      ASSERT_GT(n, 0);
      got.append(buf, n);
    }
    EXPECT_EQ(got, data);

    ASSERT_TRUE(PumpUntil([&] { return client.Count(FD_CLOSE) == 1; }));
    EXPECT_EQ(client.log.back(), std::make_pair(FD_CLOSE, c.closeError));
    if (c.closeError == 0) {
      EXPECT_EQ(client.Receive(buf, sizeof buf), 0);
    } else {
      EXPECT_EQ(client.Receive(buf, sizeof buf), SOCKET_ERROR);
      EXPECT_EQ(WSAGetLastError(), c.closeError);
    }
  }
}

// Runs `f` on a thread of its own and waits for it.
void OnOtherThread(const std::function<void()>& f) { std::thread(f).join(); }

// A socket belongs to its thread: from another thread every call fails with WSAEINVAL and leaves
// the socket (and its thread's table) as it was.
TEST(AsyncSocket, AnotherThreadsUseIsRefusedAndChangesNothing) {
  Recorder listener, client, server;
  int listenPort = 0;
  ASSERT_NO_FATAL_FAILURE(ConnectPair(listener, client, server, &listenPort));
  const SOCKET handle = client.m_hSocket;

  const struct {
    const char* name;
    std::function<bool()> call;  // true when the call reported failure
  } calls[] = {
      {"Send", [&] { return client.Send("x", 1) == SOCKET_ERROR; }},
      {"Receive", [&] { char c; return client.Receive(&c, 1) == SOCKET_ERROR; }},
      {"AsyncSelect", [&] { return !client.AsyncSelect(0); }},
      {"GetPeerName", [&] { SOCKADDR_IN a{}; int n = sizeof a; return !client.GetPeerName(reinterpret_cast<SOCKADDR*>(&a), &n); }},
      {"Detach", [&] { return client.Detach() == INVALID_SOCKET; }},
      {"Accept", [&] { Recorder other; return !listener.Accept(other); }},
      {"Close", [&] { client.Close(); return client.m_hSocket == handle; }},
  };
  for (const auto& c : calls) {
    bool failed = false;
    int error = 0;
    OnOtherThread([&] {
      failed = c.call();
      error = WSAGetLastError();
    });
    EXPECT_TRUE(failed) << c.name;
    EXPECT_EQ(error, WSAEINVAL) << c.name;
  }

  // On its own thread the socket is as it was: known by its handle, selected, and working.
  EXPECT_EQ(client.m_hSocket, handle);
  EXPECT_EQ(CAsyncSocket::FromHandle(handle), &client);
  ASSERT_EQ(server.Send("y", 1), 1);
  ASSERT_TRUE(PumpUntil([&] { return client.Count(FD_READ) == 1; }));
  char c = 0;
  EXPECT_EQ(client.Receive(&c, 1), 1);
  EXPECT_EQ(c, 'y');
  ASSERT_EQ(client.Send("z", 1), 1);
  ASSERT_TRUE(PumpUntil([&] { return server.Count(FD_READ) == 1; }));

  // Destroyed on another thread, the object hands the socket back: its own thread closes it
  // (the peer hears the end) and forgets the handle.
  auto* doomed = new Recorder;
  ASSERT_TRUE(doomed->Create());
  doomed->Connect("127.0.0.1", listenPort);
  ASSERT_TRUE(PumpUntil([&] { return listener.Count(FD_ACCEPT) == 2; }));
  Recorder far;
  ASSERT_TRUE(listener.Accept(far));
  const SOCKET doomedHandle = doomed->m_hSocket;
  OnOtherThread([&] { delete doomed; });
  ASSERT_TRUE(PumpUntil([&] { return far.Count(FD_CLOSE) == 1; }));
  EXPECT_EQ(CAsyncSocket::FromHandle(doomedHandle), nullptr);
}

// A socket whose thread has ended: the thread closed it on the way out, and the object left
// behind reports WSAENOTSOCK and can be closed and destroyed anywhere without touching what
// the thread freed.
TEST(AsyncSocket, ASocketOutlivingItsThreadIsClosedAndHarmless) {
  std::atomic<bool> peerSawEnd{false};
  ScriptedPeer peer([&](int fd) { peerSawEnd = ScriptedPeer::WaitPeerClosed(fd); });
  auto* kept = new Recorder;      // closed explicitly afterwards
  auto* dropped = new Recorder;   // only destroyed afterwards
  OnOtherThread([&] {
    ASSERT_TRUE(kept->Create());
    kept->Connect("127.0.0.1", peer.Port());
    ASSERT_TRUE(PumpUntil([&] { return kept->Count(FD_CONNECT) == 1; }));
    ASSERT_TRUE(dropped->Create(0, SOCK_STREAM, FD_ALL_EVENTS, "127.0.0.1"));
    ASSERT_TRUE(dropped->Listen());
  });
  peer.Join();
  EXPECT_TRUE(peerSawEnd) << "the socket stayed open after its thread ended";

  char c;
  EXPECT_EQ(kept->Receive(&c, 1), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  EXPECT_EQ(kept->Send("x", 1), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  EXPECT_FALSE(kept->AsyncSelect());
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  kept->Close();
  EXPECT_EQ(kept->m_hSocket, INVALID_SOCKET);
  // Once closed, the object makes a socket on this thread as any other would.
  EXPECT_TRUE(kept->Create());
  delete kept;
  delete dropped;
}

}  // namespace

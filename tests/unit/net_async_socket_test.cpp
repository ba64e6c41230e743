// Loopback sockets on the test thread's own queue: the notifications, their order and their
// re-enabling, and the WinSock error numbers.
#include "platform/async_socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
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

int LocalPort(CAsyncSocket& s) {
  SOCKADDR_IN addr{};
  int len = sizeof addr;
  EXPECT_TRUE(s.GetSockName(reinterpret_cast<SOCKADDR*>(&addr), &len));
  return ntohs(addr.sin_port);
}

TEST(AsyncSocket, ConnectAcceptReadWriteAndCloseNotifications) {
  Recorder listener, client, server;
  ASSERT_TRUE(listener.Create(0, SOCK_STREAM, FD_ALL_EVENTS, "127.0.0.1"));
  ASSERT_TRUE(listener.Listen());
  ASSERT_TRUE(client.Create());
  BOOL started = client.Connect("127.0.0.1", LocalPort(listener));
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
  ASSERT_TRUE(probe.Create(0, SOCK_STREAM, FD_ALL_EVENTS, "127.0.0.1"));
  int closedPort = LocalPort(probe);  // bound, never listening: connections are refused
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
  ASSERT_TRUE(listener.Create(0, SOCK_STREAM, FD_ALL_EVENTS, "127.0.0.1"));
  ASSERT_TRUE(listener.Listen());
  ASSERT_TRUE(client.Create());
  client.Connect("127.0.0.1", LocalPort(listener));
  ASSERT_TRUE(PumpUntil([&] { return client.Count(FD_WRITE) == 1 && listener.Count(FD_ACCEPT) == 1; }));
  ASSERT_TRUE(listener.Accept(server));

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
    ScriptedPeer peer([&](int fd) {
      ScriptedPeer::WriteAll(fd, data);
      if (c.reset) ScriptedPeer::Reset(fd);
    });
    Recorder client;
    ASSERT_TRUE(client.Create());
    client.Connect("127.0.0.1", peer.Port());
    ASSERT_TRUE(PumpUntil([&] { return client.Count(FD_READ) == 1; }));
    peer.Join();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the end is in the kernel too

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

}  // namespace

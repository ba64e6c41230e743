// ctest-labels: threaded
// The HTTP client and its blocking socket against scripted servers, for the responses a real
// server will not give on demand (odd headers, lying lengths, early ends). Loopback-only
// network: a server may take port 80 and no name lookup leaves the machine.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "settings/settings.h"
#include "net/http_download_client.h"
#include "platform/thread_queue.h"
#include "tests/support/app_settings.h"
#include "tests/support/net_test_util.h"

namespace {

class HttpClient : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(EnterLoopbackOnlyNetwork(&why)) << why;
  }
  SavedSettings saved_;
};

std::string Request(const std::string& host, const std::string& path) {
  return "GET " + path + " HTTP/1.1\r\nHost:" + host +
         "\r\nAccept:*/*\r\nUser-Agent:Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\nConnection:Keep-Alive\r\n\r\n";
}

TEST_F(HttpClient, BuildRequestWritesExactLinesAndRefusesWhatDoesNotFit) {
  CHttpDownloadClient client;
  const char* text = nullptr;
  int length = -1;
  ASSERT_TRUE(client.BuildRequest("portal.example", "/update/update.ini", nullptr, nullptr, 0, 0, &text, &length));
  EXPECT_EQ(std::string(text, length), Request("portal.example", "/update/update.ini"));

  ASSERT_TRUE(client.BuildRequest("h", "/p", "c=1", "http://r/", 100, 200, &text, &length));
  EXPECT_EQ(std::string(text, length),
            "GET /p HTTP/1.1\r\nHost:h\r\nReferer:http://r/\r\nAccept:*/*\r\n"
            "User-Agent:Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\nConnection:Keep-Alive\r\n"
            "Set Cookie:0c=1\r\nRange: bytes=100-200\r\n\r\n");
  ASSERT_TRUE(client.BuildRequest("h", "/p", nullptr, nullptr, 100, 100, &text, &length));
  EXPECT_NE(std::string(text, length).find("Range: bytes=100-\r\n\r\n"), std::string::npos);

  // The longest request that fits leaves room for its terminating zero; one byte more is refused.
  const int frame = static_cast<int>(Request("h", "").size());
  std::string path(1023 - frame, 'a');
  ASSERT_TRUE(client.BuildRequest("h", path.c_str(), nullptr, nullptr, 0, 0, &text, &length));
  EXPECT_EQ(length, 1023);
  path += 'a';
  EXPECT_FALSE(client.BuildRequest("h", path.c_str(), nullptr, nullptr, 0, 0, &text, &length));
  EXPECT_EQ(length, 0);
  EXPECT_STREQ(text, "");
  EXPECT_FALSE(client.BuildRequest("h", "/x\r\nEvil: 1", nullptr, nullptr, 0, 0));
  EXPECT_FALSE(client.BuildRequest(nullptr, "/", nullptr, nullptr, 0, 0));
  // Nothing to send, and not connected anyway.
  EXPECT_FALSE(client.SendRequest());
  EXPECT_EQ(client.Receive(&length, 1), 0);
  EXPECT_EQ(client.GetHeaderField("Content-Length", nullptr, 0), -1);
}

struct FetchCase {
  const char* name;
  std::string response;     // sent after the request has been read
  enum { kClose, kReset, kHold } end;
  std::string expected;
};

TEST_F(HttpClient, FetchTextReadsTheAnnouncedBodyAndIsEmptyOnAnyFailure) {
  const std::string pad = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Pad: ";
  const std::string header1024 = pad + std::string(1024 - pad.size() - 2, 'p') + "\r\n";
  const FetchCase cases[] = {
      {"body", "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nhello world and more", FetchCase::kClose, "hello world"},
      {"status not consulted", "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone", FetchCase::kClose, "gone"},
      {"no length", "HTTP/1.0 200 OK\r\nServer: x\r\n\r\nbody", FetchCase::kClose, ""},
      {"lower-case length", "HTTP/1.1 200 OK\r\ncontent-length: 4\r\n\r\nbody", FetchCase::kClose, ""},
      {"zero length", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\nbody", FetchCase::kClose, ""},
      {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nbody", FetchCase::kClose, ""},
      {"huge length", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nbody", FetchCase::kHold, ""},
      {"length above the text bound", "HTTP/1.1 200 OK\r\nContent-Length: 1048577\r\n\r\nbody", FetchCase::kHold, ""},
      {"closed before the announced length", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial", FetchCase::kClose, ""},
      {"reset mid-body keeps the part so far", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial", FetchCase::kReset,
       "partial"},
      {"header of 1024 bytes without its empty line", header1024 + "hello", FetchCase::kClose, "hello"},
  };
  for (const FetchCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> requestOk{false};
    ScriptedPeer server([&](int fd) {
      requestOk = ScriptedPeer::ReadUntil(fd, "\r\n\r\n") == Request("127.0.0.1", "/update/update.ini?x=1");
      ScriptedPeer::WriteAll(fd, c.response);
      if (c.end == FetchCase::kReset) {
        // Let the client read what came, then break the connection.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ScriptedPeer::Reset(fd);
      } else if (c.end == FetchCase::kHold) {
        ScriptedPeer::WaitPeerClosed(fd);
      }
    });
    std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/update/update.ini?x=1#frag";
    EXPECT_EQ(CHttpDownloadClient::FetchText(url), c.expected);
    server.Join();
    EXPECT_TRUE(requestOk);
  }
}

TEST_F(HttpClient, FetchTextUsesPort80UnlessTheUrlNamesAnother) {
  for (int port : {80, 0}) {
    std::atomic<bool> requestOk{false};
    ScriptedPeer server(
        [&](int fd) {
          requestOk = ScriptedPeer::ReadUntil(fd, "\r\n\r\n") == Request("127.0.0.1", "/");
          ScriptedPeer::WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        },
        port);
    std::string url = port == 80 ? "http://127.0.0.1" : "http://127.0.0.1:" + std::to_string(server.Port());
    EXPECT_EQ(CHttpDownloadClient::FetchText(url), "ok") << url;
    server.Join();
    EXPECT_TRUE(requestOk) << url;
  }
  // Addresses that cannot be fetched give the empty result without a connection.
  for (const char* url : {"ftp://127.0.0.1/x", "http://", "http://127.0.0.1:99999/", "http://a b/", "http://u@h/",
                          "http://no-such-host.invalid/update.ini"})
    EXPECT_EQ(CHttpDownloadClient::FetchText(url), "") << url;
}

TEST_F(HttpClient, HeaderQueriesAreBoundedAndCaseSensitive) {
  const std::string header = "HTTP/1.1 404 Not Found\r\nContent-Length: 1234567890\r\nX-Long: abc\r\n\r\n";
  ScriptedPeer server([&](int fd) {
    ScriptedPeer::ReadUntil(fd, "\r\n\r\n");
    ScriptedPeer::WriteAll(fd, header + "rest");
    ScriptedPeer::WaitPeerClosed(fd);
  });
  CHttpDownloadClient client;
  ASSERT_TRUE(client.BuildRequest("127.0.0.1", "/", nullptr, nullptr, 0, 0));
  ASSERT_TRUE(client.Open());
  ASSERT_TRUE(client.Connect("127.0.0.1", server.Port()));
  EXPECT_FALSE(client.Open());  // already connected
  ASSERT_TRUE(client.SendRequest());
  int length = 0;
  EXPECT_EQ(std::string(client.ReadHeader(&length)), header);
  EXPECT_EQ(length, static_cast<int>(header.size()));

  char value[8];
  EXPECT_EQ(client.GetHeaderField("Content-Length", value, sizeof value), 10);
  EXPECT_STREQ(value, "1234567");  // cut to the buffer, with its zero
  EXPECT_EQ(client.GetHeaderField("content-length", value, sizeof value), -1);
  EXPECT_EQ(client.GetHeaderField("X-Long", value, sizeof value), 3);
  EXPECT_STREQ(value, "abc");

  char body[8];
  EXPECT_EQ(client.Receive(body, sizeof body), 4);
  EXPECT_EQ(std::string(body, 4), "rest");
}

// A socket whose waits can be watched: a short pump tick, and a record of its read
// notifications.
struct WatchedSocket : CSyncProxySocket {
  int reads = 0;
  explicit WatchedSocket(int tickMs = 2000) { m_nPumpTickMs = tickMs; }
  void OnReceive(int e) override {
    ++reads;
    CSyncProxySocket::OnReceive(e);
  }
};

TEST_F(HttpClient, WaitsDeferOtherSocketsTickAndCanBeCancelled) {
  g_nHttpTimeoutMs = 300;
  std::atomic<bool> release{false};
  auto holdThenSend = [&](const std::string& data) {
    return [&, data](int fd) {
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ScriptedPeer::WriteAll(fd, data);
      ScriptedPeer::WaitPeerClosed(fd);
    };
  };
  ScriptedPeer peerA(holdThenSend("A"));
  ScriptedPeer peerB([](int fd) {
    ScriptedPeer::WriteAll(fd, "B");
    ScriptedPeer::WaitPeerClosed(fd);
  });
  WatchedSocket a(50), b;
  ASSERT_TRUE(a.Create());
  ASSERT_TRUE(b.Create());
  EXPECT_EQ(a.GetTimeoutMs(), 300);
  ASSERT_EQ(a.ConnectAndWait("127.0.0.1", peerA.Port()), 0);
  ASSERT_EQ(b.ConnectAndWait("127.0.0.1", peerB.Port()), 0);

  // Nothing comes for A: the wait ticks, and the timeout ends the receive. B's data arrives
  // meanwhile; its notification is kept, not delivered.
  char c;
  EXPECT_EQ(a.ReceiveWithTimeout(&c, 1), -1);
  EXPECT_EQ(b.reads, 0);
  // Kept notifications are delivered once a loop runs again.
  ASSERT_TRUE(PumpUntil([&] { return b.reads > 0; }));

  // A cancel from inside the wait (a paint handler here) ends it with WSAEINTR; a receive or a
  // send asked for while the wait runs is refused with WSAEINPROGRESS.
  int nestedReceive = -1, nestedSend = -1, nestedError = 0;
  uintptr_t wnd = ThreadQueue::CreateThreadWindow([&](uintptr_t, UINT msg, WPARAM, LPARAM) -> LRESULT {
    if (msg == WM_PAINT) {
      char d;
      nestedReceive = a.ReceiveWithTimeout(&d, 1);
      nestedError = WSAGetLastError();
      nestedSend = a.SendAll("x", 1);
      a.CancelBlockingCall();
    }
    return 0;
  });
  ThreadQueue::PostMessage(wnd, WM_PAINT, 0, 0);
  EXPECT_FALSE(a.WaitForSocketEvent(FD_READ));
  EXPECT_EQ(WSAGetLastError(), WSAEINTR);
  EXPECT_EQ(nestedReceive, 0);
  EXPECT_EQ(nestedError, WSAEINPROGRESS);
  EXPECT_EQ(nestedSend, 0);
  ThreadQueue::DestroyThreadWindow(wnd);

  // After the cancel the socket works again.
  release = true;
  a.SetTimeoutMs(5000);
  EXPECT_EQ(a.ReceiveWithTimeout(&c, 1), 1);
  EXPECT_EQ(c, 'A');
}

// What an idle handler throws inside a wait reaches the caller (the wait ends, cleared up); a
// queue that cannot grow ends the wait as a failure. Neither goes round again.
TEST_F(HttpClient, AWaitEndsOnAnExceptionInsteadOfGoingRoundAgain) {
  struct ThrowingIdle : WatchedSocket {
    std::function<void()> raise;
    BOOL OnWaitIdle() override {
      auto r = std::move(raise);
      raise = nullptr;
      if (r) r();
      return FALSE;
    }
  };
  std::atomic<bool> release{false};
  ScriptedPeer peer([&](int fd) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ScriptedPeer::WriteAll(fd, "A");
    ScriptedPeer::WaitPeerClosed(fd);
  });
  ThrowingIdle s;
  ASSERT_TRUE(s.Create());
  ASSERT_EQ(s.ConnectAndWait("127.0.0.1", peer.Port()), 0);
  // Something in the queue makes the wait call its idle handler.
  ThreadQueue::PostThreadMessage(ThreadQueue::GetCurrentThreadId(), WM_USER, 0, 0);

  s.raise = [] { throw std::logic_error("from the idle handler"); };
  EXPECT_THROW(s.WaitForSocketEvent(FD_READ), std::logic_error);
  s.raise = [] { throw std::bad_alloc(); };
  EXPECT_FALSE(s.WaitForSocketEvent(FD_READ));
  EXPECT_EQ(WSAGetLastError(), WSAENOBUFS);

  // Neither left the socket looking busy: the next receive waits and gets its byte.
  release = true;
  char c = 0;
  EXPECT_EQ(s.ReceiveWithTimeout(&c, 1), 1);
  EXPECT_EQ(c, 'A');
}

TEST_F(HttpClient, ConnectOutcomes) {
  // A refused attempt ends the wait at once (0 when refused by notification, -1 when refused
  // by the connect call itself), far within the timeout; either way nothing can be sent
  // afterwards.
  g_nHttpTimeoutMs = 20000;
  CSyncProxySocket refused;
  ASSERT_TRUE(refused.Create());
  auto start = std::chrono::steady_clock::now();
  refused.ConnectAndWait("127.0.0.1", FreeLoopbackPort());
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_LT(waited, std::chrono::milliseconds(g_nHttpTimeoutMs / 10)) << "the wait ran towards the timeout";
  EXPECT_EQ(refused.SendAll("x", 1), -1);

  CSyncProxySocket unknown;
  ASSERT_TRUE(unknown.Create());
  EXPECT_EQ(unknown.ConnectAndWait("no-such-host.invalid", 80), -1);

  CHttpDownloadClient client;
  client.Open();
  EXPECT_FALSE(client.Connect(nullptr, 80));
  EXPECT_FALSE(client.Connect("no-such-host.invalid", 80));
  EXPECT_FALSE(client.SendRequest("GET / HTTP/1.0\r\n\r\n"));
}

}  // namespace

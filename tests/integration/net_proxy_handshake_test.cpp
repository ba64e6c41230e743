// ctest-labels: threaded
// The proxy handshake against scripted fake proxies, for what real proxies will not do on
// demand: replies trickled one byte per notification, replies of every address form, refusals
// of every kind, data before the connect notification. Runs in a loopback-only network so that
// a name lookup cannot leave the machine.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "net/async_proxy_socket.h"
#include "tests/support/net_test_util.h"

namespace {

using Bytes = std::string;

struct ProxyProbe : CAsyncProxySocket {
  int errorOp = 0;
  int tunnelSends = 0, accepts = 0, receives = 0, connectError = -1;
  uint32_t boundAddr = 0;
  uint16_t boundPort = 0;
  bool bound = false;
  void OnProxyError(int op) override { errorOp = op; }
  void OnProxyBound(uint32_t* a, uint16_t* p) override {
    bound = true;
    boundAddr = *a;
    boundPort = *p;
  }
  // Counts only the announcement of an open tunnel (not the platform's first FD_WRITE).
  void OnSend(int) override { tunnelSends += !Pending() && !IsProxyConnected(); }
  void OnAccept(int) override { ++accepts; }
  void OnReceive(int e) override {
    ++receives;
    CAsyncProxySocket::OnReceive(e);
  }
  void OnConnect(int e) override {
    connectError = e;
    CAsyncProxySocket::OnConnect(e);
  }
  bool Pending() const { return m_nPendingOp != 0; }
};

class ProxyHandshake : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(EnterLoopbackOnlyNetwork(&why)) << why;
  }
};

// One exchange of the handshake: what the proxy must receive, then what it answers.
struct Step {
  Bytes expect;
  Bytes reply;
};

Bytes B(std::initializer_list<int> bytes) {
  Bytes s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// A fake proxy that checks each request byte for byte, trickles each reply, then carries data
// both ways through the tunnel. The last byte of the last reply shares one write with the first
// tunnel data, so the handshake's read of that reply finds tunnel bytes behind it.
// The first request that differs goes to *mismatch (read it after joining); *failed tells the
// test thread at once.
ScriptedPeer::Script TricklingProxy(std::vector<Step> steps, std::string* mismatch, std::atomic<bool>* failed,
                                    std::atomic<bool>* tunnelOk) {
  return [=](int fd) {
    for (size_t i = 0; i < steps.size(); ++i) {
      const Step& s = steps[i];
      Bytes got = ScriptedPeer::ReadExactly(fd, s.expect.size());
      if (got != s.expect) {
        *mismatch = got;
        *failed = true;
        return;
      }
      bool last = i + 1 == steps.size();
      ScriptedPeer::WriteTrickled(fd, last ? s.reply.substr(0, s.reply.size() - 1) : s.reply, 8);
    }
    ScriptedPeer::WriteAll(fd, steps.back().reply.back() + Bytes("TUNNEL"));
    *tunnelOk = ScriptedPeer::ReadExactly(fd, 4) == "PING";
  };
}

struct TrickleCase {
  const char* name;
  int type;
  std::string user, password;
  bool byName;  // connect by a name the test process cannot resolve, else by address 127.0.0.1:8080
  std::vector<Step> steps;
};

TEST_F(ProxyHandshake, CompletesWithRepliesTrickledAcrossNotifications) {
  const std::string name = "portal.proxied.test";
  const Bytes nameField = static_cast<char>(name.size()) + name;
  const std::string longUser(40, 'u'), longPass(30, 'p');
  // 71 bytes of credentials: 96 characters, more than one line of the text form.
  const std::string kLongCredentials =
      "dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dTpwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHA=";
  const TrickleCase cases[] = {
      {"socks4 by address", PROXY_SOCKS4, "", "", false,
       {{B({4, 1, 0x1F, 0x90, 127, 0, 0, 1, 0}), B({0, 90, 0, 0, 0, 0, 0, 0})}}},
      {"socks4a by name", PROXY_SOCKS4A, "ignored", "", true,
       {{B({4, 1, 0, 80, 0, 0, 0, 1, 0}) + name + '\0', B({0, 90, 0, 0, 0, 0, 0, 0})}}},
      {"socks5 by address, IPv4 reply", PROXY_SOCKS5, "", "", false,
       {{B({5, 1, 0}), B({5, 0})},
        {B({5, 1, 0, 1, 127, 0, 0, 1, 0x1F, 0x90}), B({5, 0, 0, 1, 127, 0, 0, 1, 0x30, 0x39})}}},
      {"socks5 logon by name, name reply", PROXY_SOCKS5, "user", "pass", true,
       {{B({5, 2, 2, 0}), B({5, 2})},
        {B({1, 4}) + "user" + B({4}) + "pass", B({1, 0})},
        {B({5, 1, 0, 3}) + nameField + B({0, 80}), B({5, 0, 0, 3, 4}) + "abcd" + B({0, 80})}}},
      {"socks5 logon offered, none chosen, IPv6 reply", PROXY_SOCKS5, "user", "pass", false,
       {{B({5, 2, 2, 0}), B({5, 0})},
        {B({5, 1, 0, 1, 127, 0, 0, 1, 0x1F, 0x90}),
         B({5, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x1F, 0x90})}}},
      {"http by address sends the dotted address", PROXY_HTTP, "", "", false,
       {{"CONNECT 127.0.0.1:8080 HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n\r\n",
         "HTTP/1.1 200 Connection established\r\nProxy-agent: fake\r\n\r\n"}}},
      {"http by name with long credentials on one line", PROXY_HTTP, longUser, longPass, true,
       {{"CONNECT portal.proxied.test:80 HTTP/1.1\r\nHost: portal.proxied.test:80\r\n"
         "Authorization: Basic " + kLongCredentials + "\r\nProxy-Authorization: Basic " + kLongCredentials +
         "\r\n\r\n",
         "HTTP/1.0 200 OK\r\n\r\n"}}},
  };
  for (const TrickleCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string mismatch;
    std::atomic<bool> failed{false}, tunnelOk{false};
    ScriptedPeer proxy(TricklingProxy(c.steps, &mismatch, &failed, &tunnelOk));
    ProxyProbe sock;
    sock.SetProxy(c.type, "127.0.0.1", proxy.Port(), c.user, c.password, !c.user.empty() && c.type != PROXY_SOCKS4A);
    ASSERT_TRUE(sock.Create());
    if (c.byName) {
      EXPECT_TRUE(sock.Connect(name.c_str(), 80));
    } else {
      SOCKADDR_IN target{};
      target.sin_family = AF_INET;
      target.sin_port = htons(8080);
      target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      BOOL r = sock.Connect(reinterpret_cast<SOCKADDR*>(&target), sizeof target);
      EXPECT_TRUE(r || WSAGetLastError() == WSAEWOULDBLOCK);
    }
    // Mid-handshake, the socket's own send and receive touch nothing.
    ASSERT_TRUE(PumpUntil([&] { return sock.receives > 0 || failed; }));
    ASSERT_TRUE(sock.Pending());
    char c1 = 'X';
    EXPECT_EQ(sock.Send(&c1, 1), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    EXPECT_EQ(sock.Receive(&c1, 1), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

    ASSERT_TRUE(PumpUntil([&] { return sock.IsProxyConnected() || sock.errorOp || failed; }));
    if (failed) {
      proxy.Join();
      FAIL() << "proxy received: " << testing::PrintToString(mismatch);
    }
    EXPECT_TRUE(sock.IsProxyConnected());
    EXPECT_EQ(sock.GetLastProxyError(), PROXY_ERR_NONE);
    EXPECT_EQ(sock.errorOp, 0);
    EXPECT_EQ(sock.tunnelSends, c.type == PROXY_HTTP ? 0 : 1);  // SOCKS announces the open tunnel
    EXPECT_GT(sock.receives, 3);                            // the replies came in pieces

    // Nothing of the tunnel was eaten by the handshake.
    std::string tunnel;
    ASSERT_TRUE(PumpUntil([&] {
      char buf[16];
      int n = sock.Receive(buf, sizeof buf);
      if (n > 0) tunnel.append(buf, n);
      return tunnel.size() >= 6;
    }));
    EXPECT_EQ(tunnel, "TUNNEL");
    EXPECT_EQ(sock.Send("PING", 4), 4);
    proxy.Join();
    EXPECT_TRUE(tunnelOk);
  }
}

struct FailureCase {
  const char* name;
  int type;
  bool logon;
  std::vector<Step> steps;  // the last reply is followed by waiting for the client to give up
  int error;
};

TEST_F(ProxyHandshake, RefusalsFailWithTheirCodeAndCloseTheSocket) {
  const FailureCase cases[] = {
      {"socks4 rejected", PROXY_SOCKS4, false, {{B({4, 1, 0x1F, 0x90, 127, 0, 0, 1, 0}), B({0, 91, 0, 0, 0, 0, 0, 0})}}, 2},
      {"socks5 wrong version", PROXY_SOCKS5, false, {{B({5, 1, 0}), B({4, 0})}}, 3},
      {"socks5 no acceptable method", PROXY_SOCKS5, false, {{B({5, 1, 0}), B({5, 0xFF})}}, 3},
      {"socks5 GSSAPI chosen", PROXY_SOCKS5, false, {{B({5, 1, 0}), B({5, 1})}}, 4},
      {"socks5 demands a logon not enabled", PROXY_SOCKS5, false, {{B({5, 1, 0}), B({5, 2})}}, 6},
      {"socks5 logon refused", PROXY_SOCKS5, true,
       {{B({5, 2, 2, 0}), B({5, 2})}, {B({1, 1}) + "u" + B({1}) + "p", B({1, 1})}}, 5},
      {"socks5 connect refused", PROXY_SOCKS5, false,
       {{B({5, 1, 0}), B({5, 0})}, {B({5, 1, 0, 1, 127, 0, 0, 1, 0x1F, 0x90}), B({5, 5, 0, 1, 0, 0, 0, 0, 0, 0})}}, 2},
      {"socks5 proxy closes mid-reply", PROXY_SOCKS5, false, {{B({5, 1, 0}), B({5})}}, 2},
      // 407 fails as soon as the status line ends: the proxy sends nothing more and sees the
      // client go.
      {"http 407", PROXY_HTTP, false,
       {{"CONNECT 127.0.0.1:8080 HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n\r\n", "HTTP/1.1 407 Proxy Authentication Required\r\n"}}, 2},
      {"http not http", PROXY_HTTP, false, {{"CONNECT 127.0.0.1:8080 HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n\r\n", "SSH-2"}}, 2},
      {"http no space before the line end", PROXY_HTTP, false,
       {{"CONNECT 127.0.0.1:8080 HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n\r\n", "HTTP/1.1\r\n"}}, 2},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> sawClose{false};
    std::atomic<bool> requestOk{true};
    std::vector<Step> steps = c.steps;
    ScriptedPeer proxy([&, steps](int fd) {
      for (const Step& s : steps) {
        if (ScriptedPeer::ReadExactly(fd, s.expect.size()) != s.expect) requestOk = false;
        ScriptedPeer::WriteTrickled(fd, s.reply, 2);
      }
      if (std::string(c.name) == "socks5 proxy closes mid-reply") return;
      sawClose = ScriptedPeer::WaitPeerClosed(fd);
    });
    ProxyProbe sock;
    sock.SetProxy(c.type, "127.0.0.1", proxy.Port(), c.logon ? "u" : "", c.logon ? "p" : "", c.logon);
    ASSERT_TRUE(sock.Create());
    EXPECT_FALSE(sock.Connect("127.0.0.1", 8080));
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    ASSERT_TRUE(PumpUntil([&] { return sock.errorOp != 0 || sock.IsProxyConnected(); }));
    EXPECT_EQ(sock.errorOp, PROXY_OP_CONNECT);
    EXPECT_EQ(sock.GetLastProxyError(), c.error);
    EXPECT_EQ(sock.m_hSocket, INVALID_SOCKET);
    EXPECT_FALSE(sock.IsProxyConnected());
    proxy.Join();
    EXPECT_TRUE(requestOk);
    if (std::string(c.name) != "socks5 proxy closes mid-reply") {
      EXPECT_TRUE(sawClose);
    }
  }
}

TEST_F(ProxyHandshake, DataBeforeTheConnectNotificationIsOutOfTurn) {
  ScriptedPeer proxy([](int fd) {
    ScriptedPeer::WriteAll(fd, "early");
    ScriptedPeer::WaitPeerClosed(fd);
  });
  ProxyProbe sock;
  sock.SetProxy(PROXY_SOCKS5, "127.0.0.1", proxy.Port(), "", "", FALSE);
  ASSERT_TRUE(sock.Create());
  sock.Connect("127.0.0.1", 8080);
  // A read notification handled before the connect one (handshake step 0).
  sock.OnReceive(0);
  EXPECT_EQ(sock.errorOp, PROXY_OP_CONNECT);
  EXPECT_EQ(sock.GetLastProxyError(), PROXY_ERR_REQUEST);
  EXPECT_EQ(sock.m_hSocket, INVALID_SOCKET);
}

TEST_F(ProxyHandshake, FailedConnectionToTheProxyIsLeftToTheConnectNotification) {
  ProxyProbe sock;
  sock.SetProxy(PROXY_SOCKS5, "127.0.0.1", FreeLoopbackPort(), "", "", FALSE);
  ASSERT_TRUE(sock.Create());
  sock.Connect("127.0.0.1", 8080);
  ASSERT_TRUE(PumpUntil([&] { return sock.connectError >= 0; }));
  EXPECT_EQ(sock.connectError, WSAECONNREFUSED);
  EXPECT_EQ(sock.errorOp, 0);
  EXPECT_EQ(sock.GetLastProxyError(), PROXY_ERR_NONE);
  EXPECT_FALSE(sock.Pending());

  // A proxy host that does not resolve fails at once.
  ProxyProbe other;
  other.SetProxy(PROXY_HTTP, "no-such-proxy.invalid", 3128, "", "", FALSE);
  ASSERT_TRUE(other.Create());
  EXPECT_FALSE(other.Connect("127.0.0.1", 80));
  EXPECT_EQ(other.GetLastProxyError(), PROXY_ERR_START);
}

TEST_F(ProxyHandshake, Socks4ListenUsesTheProxyAddressWhenTheReplyHasNone) {
  std::atomic<bool> requestOk{false};
  ScriptedPeer proxy([&](int fd) {
    requestOk = ScriptedPeer::ReadExactly(fd, 9) == B({4, 2, 0, 0, 10, 0, 0, 7, 0});
    ScriptedPeer::WriteAll(fd, B({0, 90, 0x12, 0x34, 0, 0, 0, 0}));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ScriptedPeer::WriteAll(fd, B({0, 90, 0, 0, 10, 0, 0, 7}) + "from peer");
    ScriptedPeer::WaitPeerClosed(fd);
  });
  ProxyProbe sock;
  sock.SetProxy(PROXY_SOCKS4, "127.0.0.1", proxy.Port(), "", "", FALSE);
  ASSERT_TRUE(sock.Create());
  ASSERT_TRUE(sock.ListenThroughProxy(inet_addr("10.0.0.7")));
  ASSERT_TRUE(PumpUntil([&] { return sock.bound || sock.errorOp; }));
  EXPECT_EQ(sock.boundAddr, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(sock.boundPort, htons(0x1234));
  ASSERT_TRUE(PumpUntil([&] { return sock.accepts > 0 || sock.errorOp; }));
  EXPECT_TRUE(sock.IsProxyConnected());
  EXPECT_TRUE(requestOk);

  // The connection to the proxy becomes the accepted connection.
  struct Plain : CAsyncSocket {
  } accepted;
  ASSERT_TRUE(sock.Accept(accepted));
  EXPECT_EQ(sock.m_hSocket, INVALID_SOCKET);
  std::string data;
  ASSERT_TRUE(PumpUntil([&] {
    char buf[32];
    int n = accepted.Receive(buf, sizeof buf);
    if (n > 0) data.append(buf, n);
    return data.size() >= 9;
  }));
  EXPECT_EQ(data, "from peer");
}

TEST_F(ProxyHandshake, Socks4CannotCarryAnUnresolvableName) {
  ProxyProbe sock;
  sock.SetProxy(PROXY_SOCKS4, "127.0.0.1", 1080, "", "", FALSE);
  ASSERT_TRUE(sock.Create());
  EXPECT_FALSE(sock.Connect("no-such-host.invalid", 80));
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
  EXPECT_EQ(sock.GetLastProxyError(), PROXY_ERR_SOCKS4_NAME);
  EXPECT_FALSE(sock.Pending());
}

}  // namespace

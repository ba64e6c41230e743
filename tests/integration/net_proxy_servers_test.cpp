// The proxy-capable socket and the HTTP client against real proxy servers from Debian packages
// (dante, microsocks, tinyproxy, v2ray) and a real HTTP server, all on loopback inside a
// loopback-only network namespace that this test process enters first. The proxies resolve one
// name the test process cannot (a private hosts file of theirs), which shows that a name, not
// an address, reached them.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "net/http_download_client.h"
#include "tests/support/net_test_util.h"
#include "tests/support/files.h"
#include "tests/support/proxy_servers.h"

namespace {

// Fixture that gives each test a fresh page and its own HTTP server. The loopback-only network is
// entered before anything listens, so the server and the proxies the tests start later share it
// with the client. A failed assertion in SetUp skips the test body.
class RealProxies : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(EnterLoopbackOnlyNetwork(&why)) << why;
    ASSERT_FALSE(root_.empty());
    // Numbered lines make a lost, repeated or swapped chunk show up in the comparison. The loop
    // ends at 244 lines, 5014 bytes, so the body cannot fit in one of FetchThrough's 1024-byte
    // reads.
    page_.clear();
    for (int i = 0; page_.size() < 5000; ++i) page_ += "line " + std::to_string(i) + " of the page\n";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the server starts.
    std::ofstream(root_ + "/page.txt") << page_;
    ASSERT_TRUE(http_.Start(root_));
  }
  // gtest runs this even when SetUp failed, so Stop() may be called on a server that was never
  // started.
  void TearDown() override { http_.Stop(); }

  // GET /page.txt through the proxy with the client's own calls; returns the body ("" on
  // failure) and leaves the response's status line in *status.
  std::string FetchThrough(int type, int proxyPort, const std::string& user, const std::string& password,
                           const std::string& host, std::string* status) {
    CHttpDownloadClient client;
    // A non-empty user is what turns the logon on, here and in the refusal test.
    client.Socket().SetProxy(type, "127.0.0.1", proxyPort, user, password, !user.empty());
    if (!client.BuildRequest(host.c_str(), "/page.txt", nullptr, nullptr, 0, 0)) return "";
    client.Open();
    // This is the target's port; the proxy's own went into SetProxy. The host is handed over as
    // text, so a name can travel on to the proxy.
    if (!client.Connect(host.c_str(), http_.Port())) return "";
    if (!client.SendRequest()) return "";
    // The status line is copied to the caller's string, which outlives this function's client. It
    // is set before the checks below, so a fetch that fails later can still report it.
    std::string_view header = client.ReadHeader();
    *status = header.substr(0, header.find("\r\n"));
    char value[30];
    if (client.GetHeaderField("Content-Length", value, sizeof value) < 0) return "";
    size_t length = std::stoul(value);
    std::string body;
    while (body.size() < length) {
      char buf[1024];
      // Asking for no more than what is missing keeps the loop from waiting for bytes after the
      // body. With 5014 bytes announced and 4096 read, the next call asks for 918.
      int n = client.Receive(buf, static_cast<int>(std::min(sizeof buf, length - body.size())));
      // An early end returns the part received so far, and the caller's comparison with the page
      // then fails.
      if (n <= 0) break;
      body.append(buf, n);
    }
    return body;
  }

  // Declaration order matters: root_ refers to a member of folder_, so folder_ must be built
  // first. http_ comes last and is therefore destroyed before the folder it serves.
  TempFolder folder_{"vm-www-"};
  const std::string& root_ = folder_.path;
  std::string page_;
  LocalHttpServer http_;
};

TEST_F(RealProxies, FetchesAPageThroughEachKindOfProxy) {
  DanteServer dante;
  MicroSocksServer micro;
  // Two instances, because one runs without credentials and the other is started with them.
  TinyProxyServer tiny, tinyAuth;
  V2RaySocksServer v2ray;
  ASSERT_TRUE(dante.Start());
  ASSERT_TRUE(micro.Start("gamer", "s3cret"));
  ASSERT_TRUE(tiny.Start());
  ASSERT_TRUE(tinyAuth.Start("gamer", "s3cret"));
  ASSERT_TRUE(v2ray.Start());
  struct Case {
    const char* name;
    int type;
    int port;
    std::string user, password, host;
  } cases[] = {
      {"socks4 (dante)", PROXY_SOCKS4, dante.Port(), "", "", "127.0.0.1"},
      {"socks5 (dante)", PROXY_SOCKS5, dante.Port(), "", "", "127.0.0.1"},
      {"socks5 with a host name (dante)", PROXY_SOCKS5, dante.Port(), "", "", kProxyOnlyHostName},
      {"socks5 user and password (microsocks)", PROXY_SOCKS5, micro.Port(), "gamer", "s3cret", "127.0.0.1"},
      {"socks5 user and password, host name (microsocks)", PROXY_SOCKS5, micro.Port(), "gamer", "s3cret", kProxyOnlyHostName},
      {"socks4a with a host name (v2ray)", PROXY_SOCKS4A, v2ray.Port(), "", "", kProxyOnlyHostName},
      {"http connect (tinyproxy)", PROXY_HTTP, tiny.Port(), "", "", "127.0.0.1"},
      {"http connect with a host name (tinyproxy)", PROXY_HTTP, tiny.Port(), "", "", kProxyOnlyHostName},
      {"http connect with Basic credentials (tinyproxy)", PROXY_HTTP, tinyAuth.Port(), "gamer", "s3cret", "127.0.0.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string status;
    std::string body = FetchThrough(c.type, c.port, c.user, c.password, c.host, &status);
    // If the fetch stops before a header is read, status is still empty and this check fails too.
    EXPECT_NE(status.find(" 200 "), std::string::npos) << status;
    // A plain comparison keeps a mismatch from printing both pages; the byte count tells a short
    // body from a wrong one.
    EXPECT_TRUE(body == page_) << "got " << body.size() << " bytes";
  }
}

TEST_F(RealProxies, RefusalsOfRealProxiesGiveTheirCodes) {
  DanteServer dante;
  MicroSocksServer micro;
  TinyProxyServer tinyAuth;
  ASSERT_TRUE(dante.Start());
  ASSERT_TRUE(micro.Start("gamer", "s3cret"));
  ASSERT_TRUE(tinyAuth.Start("gamer", "s3cret"));
  // Chosen once the proxies and the HTTP server are running, so none of them can take the port
  // afterwards.
  int closedPort = FreeLoopbackPort();
  struct Case {
    const char* name;
    int type;
    int port;
    std::string user, password, host;
    int targetPort;
    // Expected GetLastProxyError() value. The two microsocks rows fail at different stages:
    // without a logon the client offers no method the server accepts (3), while a wrong password
    // passes the method choice and is refused at the logon (5).
    int error;
  } cases[] = {
      {"socks4 to a closed port (dante)", PROXY_SOCKS4, dante.Port(), "", "", "127.0.0.1", closedPort, 2},
      {"socks5 to a closed port (dante)", PROXY_SOCKS5, dante.Port(), "", "", "127.0.0.1", closedPort, 2},
      {"socks5 name the proxy cannot resolve (dante)", PROXY_SOCKS5, dante.Port(), "", "", "no-such-host.invalid", 80, 2},
      {"socks5 wrong password (microsocks)", PROXY_SOCKS5, micro.Port(), "gamer", "wrong", "127.0.0.1", http_.Port(), 5},
      {"socks5 without logon where one is needed (microsocks)", PROXY_SOCKS5, micro.Port(), "", "", "127.0.0.1", http_.Port(), 3},
      {"http without credentials: 407 (tinyproxy)", PROXY_HTTP, tinyAuth.Port(), "", "", "127.0.0.1", http_.Port(), 2},
      {"http wrong credentials (tinyproxy)", PROXY_HTTP, tinyAuth.Port(), "gamer", "wrong", "127.0.0.1", http_.Port(), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a new socket, since a refusal closes the one it happened on.
    CSyncProxySocket sock;
    sock.SetProxy(c.type, "127.0.0.1", c.port, c.user, c.password, !c.user.empty());
    ASSERT_TRUE(sock.Create());
    EXPECT_EQ(sock.ConnectAndWait(c.host.c_str(), c.targetPort), -1);
    EXPECT_EQ(sock.GetLastProxyError(), c.error);
    EXPECT_EQ(sock.m_hSocket, INVALID_SOCKET);
  }

  // SOCKS 4 cannot carry a name that does not resolve here.
  CSyncProxySocket sock4;
  sock4.SetProxy(PROXY_SOCKS4, "127.0.0.1", dante.Port(), "", "", FALSE);
  ASSERT_TRUE(sock4.Create());
  // The fetch test shows that dante can resolve this name, so the refusal comes from the client:
  // Connect fails at once with WSAEINVAL instead of leaving the result to a later notification.
  EXPECT_FALSE(sock4.Connect(kProxyOnlyHostName, 80));
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
  EXPECT_EQ(sock4.GetLastProxyError(), PROXY_ERR_SOCKS4_NAME);
}

// Listening through dante: the first reply says where the proxy listens, the second that a peer
// came; the connection to the proxy then carries that peer's data.
struct BindProbe : CAsyncProxySocket {
  bool bound = false;
  int accepts = 0, errorOp = 0;
  // Address and port stay in network byte order, as the proxy reported them, and go into a
  // sockaddr_in unconverted.
  uint32_t addr = 0;
  uint16_t port = 0;
  void OnProxyError(int op) override { errorOp = op; }
  void OnProxyBound(uint32_t* a, uint16_t* p) override {
    bound = true;
    addr = *a;
    port = *p;
  }
  void OnAccept(int) override { ++accepts; }
};

// For each SOCKS version the order is fixed: wait for the bound address, connect a peer to it,
// wait for the accept notification, then take over the connection. The peer cannot connect earlier
// because only the first reply tells it where.
TEST_F(RealProxies, ListensThroughDanteWithBothReplies) {
  DanteServer dante;
  ASSERT_TRUE(dante.Start());
  for (int type : {PROXY_SOCKS4, PROXY_SOCKS5}) {
    SCOPED_TRACE(type == PROXY_SOCKS4 ? "socks4" : "socks5");
    BindProbe probe;
    probe.SetProxy(type, "127.0.0.1", dante.Port(), "", "", FALSE);
    ASSERT_TRUE(probe.Create());
    ASSERT_TRUE(probe.ListenThroughProxy(htonl(INADDR_LOOPBACK)));
    // Waiting for an error as well ends the pump as soon as the proxy refuses, and the next
    // assertion reports the code.
    ASSERT_TRUE(PumpUntil([&] { return probe.bound || probe.errorOp; }));
    ASSERT_TRUE(probe.bound) << "proxy error " << probe.GetLastProxyError();
    EXPECT_NE(probe.port, 0);

    // The peer the proxy waits for connects to the announced address and speaks first.
    int peer = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = probe.port;
    to.sin_addr.s_addr = probe.addr;
    // This blocking connect can complete without pumping, because the listener is the proxy's
    // process and not the probe.
    ASSERT_EQ(connect(peer, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    // Sent before the probe handles the second reply, so these bytes may already sit right behind
    // it. The handshake must leave them for the accepted socket.
    ASSERT_EQ(send(peer, "hello", 5, 0), 5);
    ASSERT_TRUE(PumpUntil([&] { return probe.accepts > 0 || probe.errorOp; }));
    EXPECT_TRUE(probe.IsProxyConnected());

    CAsyncSocket accepted;
    // Accept hands the probe's connection to the proxy over to this socket; no second connection
    // is made.
    ASSERT_TRUE(probe.Accept(accepted));
    std::string data;
    // Receive can fail while nothing has arrived or return only part of the text, so pieces are
    // collected until all 5 bytes are there.
    ASSERT_TRUE(PumpUntil([&] {
      char buf[16];
      int n = accepted.Receive(buf, sizeof buf);
      if (n > 0) data.append(buf, n);
      return data.size() >= 5;
    }));
    EXPECT_EQ(data, "hello");
    EXPECT_EQ(accepted.Send("back", 4), 4);
    // Zero-filled and longer than the 4 bytes read, so the text is terminated when it becomes a
    // string.
    char buf[8] = {};
    // MSG_WAITALL keeps a reply that arrives in pieces from failing the count.
    EXPECT_EQ(recv(peer, buf, 4, MSG_WAITALL), 4);
    EXPECT_EQ(std::string(buf), "back");
    close(peer);
  }
}

TEST_F(RealProxies, FetchTextFromARealServer) {
  std::ofstream(root_ + "/update.ini") << "[update]\r\nver=1002\r\nsize=4\r\ncrc=1\r\n#end\r\n";
  // The exact match shows that the header is stripped and the CRLF line ends survive.
  EXPECT_EQ(CHttpDownloadClient::FetchText("http://127.0.0.1:" + std::to_string(http_.Port()) + "/update.ini"),
            "[update]\r\nver=1002\r\nsize=4\r\ncrc=1\r\n#end\r\n");
  // python's server answers a missing file with 404 and an error page of announced length.
  std::string missing = CHttpDownloadClient::FetchText("http://127.0.0.1:" + std::to_string(http_.Port()) + "/none");
  // An HTTP error is not turned into an empty string: the text of the error page comes back, so
  // callers have to judge the content themselves.
  EXPECT_NE(missing.find("404"), std::string::npos);
}

}  // namespace

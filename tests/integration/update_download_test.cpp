// ctest-labels: threaded
// The update check end to end against a real HTTP server (the demo portal's server over a
// temporary site) and, for a server that lies, a scripted peer: what lands in newver, and
// whether the next start would hand over. Keys are made for this run. Loopback-only network.
#include "net/update_download.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "app/pending_update.h"
#include "net/http_download_client.h"
#include "platform/file_util.h"
#include "platform/signature.h"
#include "release/release_files.h"
#include "settings/settings.h"
#include "tests/support/net_test_util.h"
#include "tests/support/portal_fixture.h"

namespace fs = std::filesystem;

namespace {

// The updater stand-in only says that it was started.
const char kUpdaterScript[] = "#!/bin/sh\necho started >> \"$(dirname \"$0\")/update-ran\"\n";

bool WaitFor(const std::function<bool()>& done, int limitMs = 10000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class UpdateFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(EnterLoopbackOnlyNetwork(&why)) << why;
    saved_ = {AppDir, PortalBase, g_strUpdatePublicKey};
    savedTimeout_ = g_nHttpTimeoutMs;
    std::string pub, sec;
    ASSERT_TRUE(Signature::MakeKeyPair(pub, sec));
    secretKey_ = sec;
    g_strUpdatePublicKey = ToHex(pub);
    AppDir = app_.Dir();
    app_.Write("update", kUpdaterScript);
    ::chmod((app_.Dir() + "/update").c_str(), 0755);
    NewVersionSize = 0;
    NewVersionCrc = NewVersionVer = NewVersionSig = "";
  }
  void TearDown() override {
    AppDir = saved_[0];
    PortalBase = saved_[1];
    g_strUpdatePublicKey = saved_[2];
    g_nHttpTimeoutMs = savedTimeout_;
  }

  std::string Exe(char fill = 'n', size_t size = 70000) const { return "\x7f" "ELF" + std::string(size, fill); }
  std::string Describe(const std::string& exe, const std::string& ver) const { return DescribeRelease(exe, ver, secretKey_); }
  bool UpdaterRan() const { return IsRegularFile(app_.Dir() + "/update-ran"); }
  std::string NewCopy() const {
    std::string s;
    ReadWholeFile(NewVersionExePath(), s);
    return s;
  }

  TempSite app_{{}};
  std::string secretKey_;
  std::array<std::string, 3> saved_;
  unsigned savedTimeout_ = 0;
};

TEST_F(UpdateFlow, NewerSignedVersionIsDownloadedFromThePortalPortAndHandedOverAtTheNextStart) {
  const std::string exe = Exe();
  TempSite portal({{"update/update.ini", Describe(exe, "1002")}, {"update/velmorant.dat", exe}});
  PortalServer server(portal.Dir());
  ASSERT_TRUE(server.Started());
  PortalBase = server.BaseUrl();  // not port 80

  RunUpdateCheck({});
  EXPECT_EQ(server.RequestedPaths(), (std::vector<std::string>{"/update/update.ini", "/update/velmorant.dat"}));
  EXPECT_EQ(NewCopy(), exe);
  std::string record;
  ASSERT_TRUE(ReadWholeFile(NewVersionRecordPath(), record));
  EXPECT_EQ(record.rfind("\r\nsize=70004\r\ncrc=", 0), 0u) << record;

  // The next start: the globals come from the record alone.
  NewVersionSize = 0;
  NewVersionCrc = NewVersionSig = NewVersionVer = "";
  ASSERT_TRUE(StartPendingUpdate());
  EXPECT_TRUE(WaitFor([&] { return UpdaterRan(); }));
  EXPECT_EQ(NewVersionSize, 70004);

  // A signed copy of the running version is not handed over: it would take nothing forward.
  UpdateOffer same;
  ASSERT_TRUE(ParseUpdateDescription(Describe(exe, "1001"), same));
  ASSERT_TRUE(WriteWholeFile(NewVersionRecordPath(), FormatCrcRecord(same)));
  EXPECT_FALSE(StartPendingUpdate());
  UpdateOffer next;
  ASSERT_TRUE(ParseUpdateDescription(Describe(exe, "1002"), next));
  ASSERT_TRUE(WriteWholeFile(NewVersionRecordPath(), FormatCrcRecord(next)));

  // Without the updater the verified copy waits and the program starts normally.
  fs::remove(app_.Dir() + "/update");
  EXPECT_FALSE(StartPendingUpdate());
  EXPECT_EQ(NewCopy(), exe);
}

TEST_F(UpdateFlow, NothingIsHandedOverThatTheReleaseKeyDidNotSignAsANewerVersion) {
  const std::string exe = Exe();
  std::string other = exe;
  other[100] ^= 1;
  std::string otherSec, otherPub;
  Signature::MakeKeyPair(otherPub, otherSec);
  const std::string good = Describe(exe, "1002");
  auto replace = [&](std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
  };
  const std::string sig = good.substr(good.find("sig=") + 4, 128);
  struct Row {
    const char* name;
    std::string description;
    std::string dat;
    bool downloads;  // whether velmorant.dat is asked for at all
  };
  const Row rows[] = {
      {"same version", Describe(exe, "1001"), exe, false},
      {"wrong size", replace(good, "size=70004", "size=70003"), exe, true},
      {"one byte changed", good, other, true},
      {"wrong crc", replace(good, "crc=", "crc=1"), exe, true},
      {"crc with a leading zero", replace(good, "crc=", "crc=0"), exe, true},
      {"no signature", replace(good, "sig=" + sig + "\r\n", ""), exe, false},
      {"garbled signature", replace(good, "sig=" + sig.substr(0, 4), "sig=ffff"), exe, true},
      {"signed with another key", DescribeRelease(exe, "1002", otherSec), exe, true},
      {"signature of another version", replace(Describe(exe, "1002"), "ver=1002", "ver=1003"), exe, true},
      {"truncated download", good, exe.substr(0, 50000), true},
      {"implausible size", replace(good, "size=70004", "size=268435457"), exe, false},
  };
  TempSite portal({});
  PortalServer server(portal.Dir());
  ASSERT_TRUE(server.Started());
  PortalBase = server.BaseUrl();
  size_t asked = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove_all(NewVersionFolder());
    portal.Write("update/update.ini", r.description);
    portal.Write("update/velmorant.dat", r.dat);
    RunUpdateCheck({});
    size_t now = server.RequestedPaths().size();
    EXPECT_EQ(now - asked, r.downloads ? 2u : 1u);
    asked = now;
    EXPECT_FALSE(IsRegularFile(NewVersionRecordPath()));
    EXPECT_FALSE(StartPendingUpdate());
    // Even a record that claims the offer is not enough: the next start checks the file itself.
    if (r.downloads) {
      UpdateOffer offer;
      ParseUpdateDescription(r.description, offer);
      ASSERT_TRUE(WriteWholeFile(NewVersionRecordPath(), FormatCrcRecord(offer)));
      EXPECT_FALSE(StartPendingUpdate());
    }
  }
  EXPECT_FALSE(UpdaterRan());
}

TEST_F(UpdateFlow, DownloadTakesNoMoreThanTheOfferedSizeWhateverTheServerClaims) {
  const std::string exe = Exe('m', 5000);
  UpdateOffer offer;
  ASSERT_TRUE(ParseUpdateDescription(Describe(exe, "1002"), offer));
  struct Row {
    const char* name;
    std::string header;
    std::string body;
    bool verified;
  };
  const Row rows[] = {
      {"no Content-Length: exactly the offered size is read", "HTTP/1.1 200 OK\r\n\r\n", exe + "more", true},
      {"endless data", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n", exe + std::string(100000, 'z'),
       true},
      {"endless garbage", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n", std::string(200000, 'z'), false},
      {"a header field that only ends in Content-Length",
       "HTTP/1.1 200 OK\r\nX-Content-Length: 3\r\nContent-Length: 5004\r\n\r\n", exe, true},
      {"closed early", "HTTP/1.1 200 OK\r\nContent-Length: 5004\r\n\r\n", exe.substr(0, 4000), false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove_all(NewVersionFolder());
    std::atomic<bool> requestOk{false};
    ScriptedPeer peer([&](int fd) {
      requestOk = ScriptedPeer::ReadUntil(fd, "\r\n\r\n").rfind("GET /update/velmorant.dat HTTP/1.1\r\n", 0) == 0;
      ScriptedPeer::WriteAll(fd, r.header + r.body);
      ScriptedPeer::WaitPeerClosed(fd, 3000);
    });
    PortalBase = "http://127.0.0.1:" + std::to_string(peer.Port());
    NewVersionSize = offer.nSize;
    NewVersionCrc = offer.strCrc;
    NewVersionVer = offer.strVer;
    NewVersionSig = offer.strSig;
    EXPECT_EQ(DownloadNewVersion(), r.verified ? TRUE : FALSE);
    peer.Join();
    EXPECT_TRUE(requestOk);
    EXPECT_LE(NewCopy().size(), exe.size());
    EXPECT_EQ(IsRegularFile(NewVersionRecordPath()), r.verified);
  }
}

TEST_F(UpdateFlow, ASlowDripIsCutOffByTheOverallDeadline) {
  // Every byte comes well within the per-receive timeout; only an overall bound ends it.
  g_nHttpTimeoutMs = 600;
  const std::string header = "HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\n";
  for (bool dripHeader : {true, false}) {
    SCOPED_TRACE(dripHeader ? "header" : "body");
    std::atomic<size_t> sent{0};
    std::atomic<bool> cut{false};
    const std::string reply = header + std::string(400, 'b');
    ScriptedPeer peer([&](int fd) {
      ScriptedPeer::ReadUntil(fd, "\r\n\r\n");
      size_t i = 0;
      if (!dripHeader) {
        ScriptedPeer::WriteAll(fd, header);
        i = header.size();
      }
      for (; i < reply.size(); ++i) {
        if (ScriptedPeer::WaitPeerClosed(fd, 100)) {
          cut = true;
          break;
        }
        if (!ScriptedPeer::WriteAll(fd, reply.substr(i, 1))) break;
        ++sent;
      }
    });
    std::string text = CHttpDownloadClient::FetchText("http://127.0.0.1:" + std::to_string(peer.Port()) + "/x");
    EXPECT_LT(text.size(), 400u);
    peer.Join();
    EXPECT_TRUE(cut) << "the client read all " << sent << " bytes";
    if (dripHeader) {
      EXPECT_LT(sent.load(), header.size());
    }
  }
}

TEST_F(UpdateFlow, AStopEndsTheCheckWhileItWaitsForTheServer) {
  g_nHttpTimeoutMs = 120000;
  std::atomic<bool> asked{false};
  ScriptedPeer peer([&](int fd) {
    ScriptedPeer::ReadUntil(fd, "\r\n\r\n");
    asked = true;
    ScriptedPeer::WaitPeerClosed(fd, 60000);
  });
  PortalBase = "http://127.0.0.1:" + std::to_string(peer.Port());
  std::promise<void> ended;
  auto done = ended.get_future();
  std::jthread thread([&](std::stop_token stop) {
    UpdateThreadProc(stop, 0);
    ended.set_value();
  });
  ASSERT_TRUE(WaitFor([&] { return asked.load(); }));
  thread.request_stop();
  // Far sooner than the two-minute timeout the wait would otherwise sit out.
  EXPECT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  thread.join();
  peer.Join();
}

TEST_F(UpdateFlow, ABuildWithoutAKeyNeverAsks) {
  const std::string exe = Exe();
  TempSite portal({{"update/update.ini", Describe(exe, "1002")}, {"update/velmorant.dat", exe}});
  PortalServer server(portal.Dir());
  ASSERT_TRUE(server.Started());
  PortalBase = server.BaseUrl();
  g_strUpdatePublicKey = "";
  RunUpdateCheck({});
  EXPECT_TRUE(server.RequestedPaths().empty());
  EXPECT_FALSE(fs::exists(NewVersionFolder()));
}

}  // namespace

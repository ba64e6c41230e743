// ctest-labels: threaded
// The update check end to end against a real HTTP server (the demo portal's server over a
// temporary site) and, for a server that lies, a scripted peer: what lands in newver, and
// whether the next start would hand over. Keys are made for this run. Loopback-only network.
#include "net/update_download.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <functional>
#include <filesystem>
#include <future>
#include <thread>

#include "app/pending_update.h"
#include "net/http_download_client.h"
#include "platform/file_util.h"
#include "platform/process.h"
#include "platform/self_update.h"
#include "platform/signature.h"
#include "release/release_files.h"
#include "settings/settings.h"
#include "tests/support/app_settings.h"
#include "tests/support/fifo.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/net_test_util.h"
#include "tests/support/portal_fixture.h"
#include "tests/support/wait.h"

namespace fs = std::filesystem;
extern char** environ;

namespace {

// The updater stand-in only says that it was started.
const char kUpdaterScript[] = "#!/bin/sh\necho started >> \"$(dirname \"$0\")/update-ran\"\n";

class UpdateFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(EnterLoopbackOnlyNetwork(&why)) << why;
    std::string pub, sec;
    ASSERT_TRUE(Signature::MakeKeyPair(pub, sec));
    secretKey_ = sec;
    g_strUpdatePublicKey = ToHex(pub);
    AppDir = app_.Dir();
    app_.Write("update", kUpdaterScript);
    ::chmod((app_.Dir() + "/update").c_str(), 0755);
    SetCurrentOffer({});
  }

  std::string Exe(char fill = 'n', size_t size = 70000) const { return "\x7f" "ELF" + std::string(size, fill); }
  std::string Describe(const std::string& exe, const std::string& ver) const { return DescribeRelease(exe, ver, secretKey_); }
  bool UpdaterRan() const { return IsRegularFile(app_.Dir() + "/update-ran"); }
  std::string NewCopy() const { return FileBytes(NewVersionExePath()); }
  // Sets the globals as the update thread does for a signed description of `exe`.
  UpdateOffer Offer(const std::string& exe, const std::string& ver = "1002") const {
    UpdateOffer offer;
    EXPECT_TRUE(ParseUpdateDescription(Describe(exe, ver), offer));
    SetCurrentOffer(offer);
    return offer;
  }
  // Nothing of an unfinished download is left in newver.
  void ExpectNoTemporaries() const {
    if (!fs::is_directory(NewVersionFolder())) return;
    for (const auto& entry : fs::directory_iterator(NewVersionFolder()))
      EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
  }

  SavedSettings saved_;
  TempSite app_{{}};
  std::string secretKey_;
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
  ExpectNoTemporaries();
  // A start that finds the same offer already verified in newver fetches only the description.
  RunUpdateCheck({});
  EXPECT_EQ(server.RequestedPaths().size(), 3u);

  // The next start: the globals come from the record alone.
  SetCurrentOffer({});
  ASSERT_TRUE(StartPendingUpdate());
  EXPECT_TRUE(WaitFor([&] { return UpdaterRan(); }));
  EXPECT_EQ(NewVersionSize, 70004);

  // The updater's note that it could not put this version in place keeps the next starts
  // normal for a day; another version, or a note a day old, hands over again.
  const long long now = time(nullptr);
  const struct {
    FailedUpdate note;
    bool handsOver;
  } notes[] = {
      {{"1002", now - 60, "No space left on device"}, false},
      {{"1002", now - kUpdateRetrySeconds - 60, "No space left on device"}, true},
      {{"1003", now - 60, "No space left on device"}, true},
  };
  for (const auto& n : notes) {
    ASSERT_TRUE(ReplaceFile(NewVersionFolder() + "/failed.ini", FormatFailedUpdate(n.note)));
    EXPECT_EQ(StartPendingUpdate(), n.handsOver) << n.note.strVer << " " << now - n.note.nTime;
  }
  fs::remove(NewVersionFolder() + "/failed.ini");

  // The client the updater starts again after a failed replacement is told so in its
  // environment: it does not hand over in its run, even with no note in newver (a folder the
  // updater could not write), and the variable goes no further than that client.
  setenv(kUpdateFailedVariable, "1002", 1);
  EXPECT_FALSE(StartPendingUpdate());
  EXPECT_EQ(getenv(kUpdateFailedVariable), nullptr);
  EXPECT_TRUE(StartPendingUpdate());

  // A signed copy of the running version is not handed over: it would take nothing forward.
  UpdateOffer same;
  ASSERT_TRUE(ParseUpdateDescription(Describe(exe, "1001"), same));
  ASSERT_TRUE(ReplaceFile(NewVersionRecordPath(), FormatCrcRecord(same)));
  EXPECT_FALSE(StartPendingUpdate());
  UpdateOffer next;
  ASSERT_TRUE(ParseUpdateDescription(Describe(exe, "1002"), next));
  ASSERT_TRUE(ReplaceFile(NewVersionRecordPath(), FormatCrcRecord(next)));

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
  const std::string digest = good.substr(good.find("blake2b=") + 8, 64);
  struct Row {
    const char* name;
    std::string description;
    std::string dat;
    bool downloads;  // whether velmorant.dat is asked for at all
  };
  const Row rows[] = {
      // The description's signature is checked before the download: a forged field costs
      // nothing but the description's own fetch.
      {"same version", Describe(exe, "1001"), exe, false},
      {"wrong size", replace(good, "size=70004", "size=70003"), exe, false},
      {"forged size", replace(good, "size=70004", "size=268435456"), exe + std::string(100000, 'x'), false},
      {"implausible size", replace(good, "size=70004", "size=268435457"), exe, false},
      {"no signature", replace(good, "sig=" + sig + "\r\n", ""), exe, false},
      {"garbled signature", replace(good, "sig=" + sig.substr(0, 4), "sig=ffff"), exe, false},
      {"signed with another key", DescribeRelease(exe, "1002", otherSec), exe, false},
      {"signature of another version", replace(Describe(exe, "1002"), "ver=1002", "ver=1003"), exe, false},
      {"no digest", replace(good, "blake2b=" + digest + "\r\n", ""), exe, false},
      {"digest of other bytes", replace(good, "blake2b=" + digest, "blake2b=" + UpdateDigest(other)), other, false},
      // Signed descriptions whose file does not match them: fetched, refused.
      {"one byte changed", good, other, true},
      {"wrong crc", replace(good, "crc=", "crc=1"), exe, true},
      {"crc with a leading zero", replace(good, "crc=", "crc=0"), exe, true},
      {"truncated download", good, exe.substr(0, 50000), true},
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
    EXPECT_FALSE(IsRegularFile(NewVersionExePath()));
    ExpectNoTemporaries();
    EXPECT_FALSE(StartPendingUpdate());
    // Even a record that claims the offer is not enough: the next start checks the file itself.
    if (r.downloads) {
      UpdateOffer offer;
      ParseUpdateDescription(r.description, offer);
      ASSERT_TRUE(ReplaceFile(NewVersionExePath(), r.dat));
      ASSERT_TRUE(ReplaceFile(NewVersionRecordPath(), FormatCrcRecord(offer)));
      EXPECT_FALSE(StartPendingUpdate());
    }
  }
  EXPECT_FALSE(UpdaterRan());
}

TEST_F(UpdateFlow, DownloadTakesNoMoreThanTheOfferedSizeWhateverTheServerClaims) {
  const std::string exe = Exe('m', 5000);
  const UpdateOffer offer = Offer(exe);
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
    SetCurrentOffer(offer);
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

TEST_F(UpdateFlow, TheExecutablesDownloadHasADeadlineOfItsOwn) {
  // Every byte comes well within the per-receive timeout; only the download's overall bound,
  // set from the signed size, ends it.
  g_nHttpTimeoutMs = 600;
  const std::string exe = Exe('d', 400);
  Offer(exe);
  std::atomic<size_t> sent{0};
  std::atomic<bool> cut{false};
  ScriptedPeer peer([&](int fd) {
    ScriptedPeer::ReadUntil(fd, "\r\n\r\n");
    ScriptedPeer::WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(exe.size()) + "\r\n\r\n");
    for (char c : exe) {
      if (ScriptedPeer::WaitPeerClosed(fd, 100)) {
        cut = true;
        break;
      }
      if (!ScriptedPeer::WriteAll(fd, std::string(1, c))) break;
      ++sent;
    }
  });
  PortalBase = "http://127.0.0.1:" + std::to_string(peer.Port());
  EXPECT_FALSE(DownloadNewVersion());
  peer.Join();
  EXPECT_TRUE(cut) << "the client read all " << sent << " bytes";
  EXPECT_FALSE(IsRegularFile(NewVersionExePath()));
  ExpectNoTemporaries();
}

// A second copy of the client whose check answers late, or a download cut short, never touches
// the verified copy another start may be handing over: its bytes go to a file of its own.
TEST_F(UpdateFlow, ALaterDownloadNeverSpoilsTheVerifiedCopy) {
  const std::string exe = Exe('v', 600000);
  TempSite portal({{"update/update.ini", Describe(exe, "1002")}, {"update/velmorant.dat", exe}});
  PortalServer server(portal.Dir());
  ASSERT_TRUE(server.Started());
  PortalBase = server.BaseUrl();
  RunUpdateCheck({});
  ASSERT_EQ(NewCopy(), exe);

  const UpdateOffer offer = Offer(exe);
  ScriptedPeer peer([&](int fd) {
    ScriptedPeer::ReadUntil(fd, "\r\n\r\n");
    ScriptedPeer::WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(exe.size()) + "\r\n\r\n" +
                                   exe.substr(0, 256 * 1024));
  });
  PortalBase = "http://127.0.0.1:" + std::to_string(peer.Port());
  EXPECT_FALSE(DownloadNewVersion());
  peer.Join();
  EXPECT_EQ(NewCopy(), exe);
  ExpectNoTemporaries();
  SetCurrentOffer({});
  EXPECT_TRUE(StartPendingUpdate());
  EXPECT_EQ(CurrentOffer().strDigest, offer.strDigest);
}

// A symbolic link at newver/velmorant is replaced, never written through; a newver that is
// itself a link, or not a folder, is not written at all, and nothing is fetched for it.
TEST_F(UpdateFlow, NoLinkInNewverIsWrittenThrough) {
  const std::string exe = Exe();
  TempSite portal({{"update/update.ini", Describe(exe, "1002")}, {"update/velmorant.dat", exe}});
  PortalServer server(portal.Dir());
  ASSERT_TRUE(server.Started());
  PortalBase = server.BaseUrl();
  TempSite elsewhere(std::map<std::string, std::string>{{"victim", "the user's file"}});
  const std::string victim = elsewhere.Dir() + "/victim";
  struct Row {
    const char* name;
    std::function<void()> plant;
    bool fetches;
  } rows[] = {
      {"link at newver/velmorant",
       [&] {
         fs::create_directories(NewVersionFolder());
         fs::create_symlink(victim, NewVersionExePath());
       },
       true},
      {"newver a link to another folder", [&] { fs::create_directory_symlink(elsewhere.Dir(), NewVersionFolder()); },
       false},
      {"newver a file", [&] { ASSERT_TRUE(ReplaceFile(NewVersionFolder(), "not a folder")); }, false},
  };
  size_t asked = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove_all(NewVersionFolder());
    r.plant();
    RunUpdateCheck({});
    const auto paths = server.RequestedPaths();
    EXPECT_EQ(paths.size() - asked, r.fetches ? 2u : 1u);
    asked = paths.size();
    std::string text;
    ASSERT_TRUE(ReadWholeFile(victim, text));
    EXPECT_EQ(text, "the user's file");
    EXPECT_EQ(fs::directory_iterator(elsewhere.Dir())->path().filename(), "victim");
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere.Dir()), fs::directory_iterator()), 1);
    if (r.fetches) {
      EXPECT_FALSE(fs::is_symlink(NewVersionExePath()));
      EXPECT_EQ(NewCopy(), exe);
    }
  }
  fs::remove_all(NewVersionFolder());
}

// A named pipe at one of newver's names is no file of the update: neither the hand-off at
// start-up (before any window) nor the update thread (which the window's closing joins) waits
// on it. The check fetches the offer again and its own files take the names.
TEST_F(UpdateFlow, ANamedPipeInNewverHoldsUpNeitherTheHandOffNorTheCheck) {
  const std::string exe = Exe();
  TempSite portal({{"update/update.ini", Describe(exe, "1002")}, {"update/velmorant.dat", exe}});
  PortalServer server(portal.Dir());
  ASSERT_TRUE(server.Started());
  PortalBase = server.BaseUrl();
  const struct {
    const char* name;
    bool handsOverWithPipe;  // the verified copy and its record are still there
    bool fetchesAgain;
  } rows[] = {
      {"velmorant", false, true},
      {"crc.ini", false, true},
      {"failed.ini", true, false},  // no note of a failure: the hand-off goes ahead
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    fs::remove_all(NewVersionFolder());
    RunUpdateCheck({});
    ASSERT_EQ(NewCopy(), exe);
    const std::string pipe = NewVersionFolder() + "/" + r.name;
    fs::remove(pipe);
    ASSERT_TRUE(MakeFifo(pipe));

    SetCurrentOffer({});
    bool handedOver = false;
    EXPECT_TRUE(FinishesDespiteFifo(pipe, [&] { handedOver = StartPendingUpdate(); })) << "the start-up waited";
    EXPECT_EQ(handedOver, r.handsOverWithPipe);

    const size_t asked = server.RequestedPaths().size();
    EXPECT_TRUE(FinishesDespiteFifo(pipe, [&] { RunUpdateCheck({}); })) << "the update thread waited";
    EXPECT_EQ(server.RequestedPaths().size() - asked, r.fetchesAgain ? 2u : 1u);
    EXPECT_EQ(NewCopy(), exe);
    EXPECT_TRUE(fs::is_regular_file(NewVersionRecordPath()));
    ExpectNoTemporaries();
    SetCurrentOffer({});
    EXPECT_TRUE(FinishesDespiteFifo(pipe, [&] { handedOver = StartPendingUpdate(); }));
    EXPECT_TRUE(handedOver);
  }
  fs::remove_all(NewVersionFolder());
}

// A file size limit (ulimit -f) below the new version's size fails its download as a full disk
// would: the write gets EFBIG, the client lives on and says why, and newver keeps no temporary
// file. The download runs in a child process set up as the client's main sets itself up, since a
// client that does not ignore SIGXFSZ is ended by it.
TEST_F(UpdateFlow, AFileSizeLimitBelowTheNewVersionFailsTheDownloadNotTheClient) {
  const std::string exe = Exe('f', 600000);
  TempSite portal({{"update/update.ini", Describe(exe, "1002")}, {"update/velmorant.dat", exe}});
  PortalServer server(portal.Dir());
  ASSERT_TRUE(server.Started());
  PortalBase = server.BaseUrl();
  Offer(exe);
  const std::string log = app_.Dir() + "/client.log";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_DFL);
    IgnoreFileSizeSignal();
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) _exit(3);
    BOOL downloaded = TRUE;
    if (!WithFileSizeLimit(64 * 1024, [&] { downloaded = DownloadNewVersion(); }, false)) _exit(4);
    _exit(downloaded ? 1 : 0);
  }
  int status = 0;
  const bool ended = WaitFor([&] { return waitpid(child, &status, WNOHANG) == child; }, 30000);
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  ASSERT_TRUE(ended) << "the download did not end";
  ASSERT_FALSE(WIFSIGNALED(status)) << "the client was ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the download succeeded; 3, 4: the child could not be set up";
  EXPECT_FALSE(fs::exists(NewVersionExePath()));
  EXPECT_FALSE(fs::exists(NewVersionRecordPath()));
  ExpectNoTemporaries();
  std::string said;
  ReadWholeFile(log, said);
  EXPECT_NE(said.find("version 1002 could not be saved"), std::string::npos) << said;
  EXPECT_NE(said.find("File too large"), std::string::npos) << said;

  // Without the limit the same offer is taken.
  EXPECT_TRUE(DownloadNewVersion());
  EXPECT_EQ(NewCopy(), exe);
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

// A build is published only as the version it reports: offered as any other, the clients it
// replaces would find it newer at every start.
TEST_F(UpdateFlow, TheReleaseToolPublishesABuildOnlyAsTheVersionItReports) {
  TempSite site({});
  const std::string secret = site.Dir() + "/secret.key", pub = site.Dir() + "/public.key";
  std::string error;
  ASSERT_TRUE(MakeReleaseKeyPair(secret, pub, error)) << error;
  const std::string client = VM_TEST_BINARY_DIR "/velmorant";  // reports 1001
  const std::string other = site.Dir() + "/other-build";
  site.Write("other-build", "#!/bin/sh\necho 1003\n");
  ::chmod(other.c_str(), 0755);
  const struct {
    std::string exe;
    const char* ver;
    bool published;
    const char* reason;
  } rows[] = {
      {client, "1002", false, "reports version \"1001\", not 1002"},
      {client, "1001", true, ""},
      {other, "1002", false, "reports version \"1003\", not 1002"},
      {"/bin/false", "1002", false, "does not answer --version"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.exe + " as " + r.ver);
    const std::string portal = site.Dir() + "/portal-" + r.ver + "-" + std::to_string(&r - rows);
    error.clear();
    EXPECT_EQ(PublishRelease(r.exe, r.ver, secret, portal, error), r.published);
    EXPECT_NE(error.find(r.reason), std::string::npos) << error;
    EXPECT_EQ(fs::exists(portal + "/update/update.ini"), r.published);
  }
}

// A secret key file whose copy of the public half lost one digit (or whose seed did) would sign
// descriptions that every client silently refuses: the release tool refuses it, says why, exits
// with a failure and writes nothing to the portal. The intact key still publishes.
TEST_F(UpdateFlow, TheReleaseToolRefusesADamagedKey) {
  TempSite site({});
  const std::string secret = site.Dir() + "/secret.key", pub = site.Dir() + "/public.key";
  std::string error, keyText;
  ASSERT_TRUE(MakeReleaseKeyPair(secret, pub, error)) << error;
  ASSERT_TRUE(ReadWholeFile(secret, keyText));
  ASSERT_EQ(keyText.size(), 2 * Signature::kSecretKeyBytes + 1);
  // One hex digit changed at `at` (the public half is the second 64 digits).
  auto damaged = [&](size_t at) {
    std::string text = keyText;
    text[at] = text[at] == '0' ? '1' : '0';
    return text;
  };
  const std::string tool = VM_TEST_BINARY_DIR "/velmorant-release";
  const std::string client = VM_TEST_BINARY_DIR "/velmorant";  // reports 1001
  const struct {
    const char* name;
    std::string key;
    int status;
  } rows[] = {
      {"a digit of the public half", damaged(2 * Signature::kSecretKeyBytes - 5), 1},
      {"the first digit of the public half", damaged(2 * (Signature::kSecretKeyBytes - Signature::kPublicKeyBytes)), 1},
      {"a digit of the seed", damaged(7), 1},
      {"intact", keyText, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string keyFile = site.Dir() + "/key-" + std::to_string(&r - rows);
    const std::string portal = site.Dir() + "/portal-" + std::to_string(&r - rows);
    const std::string log = site.Dir() + "/log-" + std::to_string(&r - rows);
    ASSERT_TRUE(ReplaceFile(keyFile, r.key));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> args = {tool, "publish", client, "1001", keyFile, portal};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    const bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 30000);
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), r.status);
    std::string said;
    ReadWholeFile(log, said);
    if (r.status != 0) {
      EXPECT_NE(said.find("is damaged"), std::string::npos) << said;
      EXPECT_FALSE(fs::exists(portal)) << "something was written to the portal";
      continue;
    }
    EXPECT_EQ(said, "");
    std::string text, publicHex, written;
    ASSERT_TRUE(ReadWholeFile(portal + "/update/update.ini", text));
    ASSERT_TRUE(ReadWholeFile(portal + "/update/velmorant.dat", written));
    ASSERT_TRUE(ReadWholeFile(pub, publicHex));
    UpdateOffer offer;
    ASSERT_TRUE(ParseUpdateDescription(text, offer));
    EXPECT_TRUE(IsVerifiedUpdate(offer, written, publicHex.substr(0, 64)));
  }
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

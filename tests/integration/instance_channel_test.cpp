// ctest-labels: threaded
// The single-instance channel with real sockets, locks and processes: where its sockets live,
// later starts handing their request over, copies of other folders beside, a killed copy's
// socket, two starts at once, and peers of another user.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/instance_channel.h"
#include "tests/support/files.h"
#include "tests/support/wait.h"

namespace fs = std::filesystem;
using Outcome = CInstanceChannel::Outcome;

namespace {

// The requests a first copy was given, in order (they arrive on the channel's thread).
class Received {
 public:
  std::function<void(InstanceRequest)> Handler() {
    return [this](InstanceRequest r) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_got.push_back(r);
    };
  }
  std::vector<InstanceRequest> Got() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_got;
  }

 private:
  std::mutex m_mutex;
  std::vector<InstanceRequest> m_got;
};

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

}  // namespace

TEST(InstanceChannelFolder, IsAFolderOfTheUsersOwnThatNoOneElseMayEnter) {
  TempFolder tmp;
  std::string why;
  const std::string runtime = tmp / "runtime";
  ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
  EXPECT_EQ(InstanceChannelFolder("prog", runtime, tmp.path, why), runtime + "/prog");
  EXPECT_EQ(ModeOf(runtime + "/prog") & 0777, 0700u);

  // A runtime folder others may enter, a relative one or none: a folder of the user's in tmp.
  const std::string open = tmp / "open";
  ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
  const std::string perUser = tmp.path + "/prog-" + std::to_string(::geteuid());
  for (const std::string& given : {open, std::string(), std::string("runtime")})
    EXPECT_EQ(InstanceChannelFolder("prog", given, tmp.path, why), perUser) << given;
  EXPECT_EQ(ModeOf(perUser) & 0777, 0700u);

  // What someone else may have put at that name beforehand is refused, not used.
  struct Planted {
    const char* what;
    std::function<void()> plant;
  };
  const Planted planted[] = {
      {"a link to a private folder", [&] { ASSERT_EQ(::symlink(runtime.c_str(), perUser.c_str()), 0); }},
      {"a folder others may enter",
       [&] {
         ASSERT_EQ(::mkdir(perUser.c_str(), 0700), 0);
         ASSERT_EQ(::chmod(perUser.c_str(), 0777), 0);
       }},
      {"a file", [&] { ASSERT_TRUE(ReplaceFile(perUser, "x")); }},
      {"another user's folder",
       [&] {
         ASSERT_EQ(::mkdir(perUser.c_str(), 0700), 0);
         if (::geteuid() == 0) ASSERT_EQ(::chown(perUser.c_str(), 65534, 65534), 0);
       }},
  };
  for (const Planted& p : planted) {
    if (std::string(p.what) == "another user's folder" && ::geteuid() != 0) continue;  // only root can plant it
    fs::remove_all(perUser);
    p.plant();
    why.clear();
    EXPECT_EQ(InstanceChannelFolder("prog", "", tmp.path, why), "") << p.what;
    EXPECT_FALSE(why.empty()) << p.what;
  }
}

TEST(InstanceChannelName, DependsOnTheFolderAloneAndNeverChanges) {
  // Clients and updaters of different versions must find the same name for a folder.
  EXPECT_EQ(InstanceChannelName("/opt/velmorant"), "instance-41d56e53d0443d62");
  EXPECT_NE(InstanceChannelName("/opt/velmorant"), InstanceChannelName("/opt/velmorant2"));
}

TEST(InstanceChannel, LaterStartsOfTheFolderHandOverAndOtherFoldersRunBeside) {
  TempFolder tmp;
  std::string why;
  Received first;
  CInstanceChannel channel;
  ASSERT_EQ(channel.ClaimOrAsk(tmp.path, "/opt/app", InstanceRequest::kShow, 2000, first.Handler(), why),
            Outcome::kFirst)
      << why;
  for (InstanceRequest r : {InstanceRequest::kShow, InstanceRequest::kToggle}) {
    CInstanceChannel later;
    EXPECT_EQ(later.ClaimOrAsk(tmp.path, "/opt/app", r, 2000, nullptr, why), Outcome::kAnswered);
  }
  // The updater learns which process took its request, to wait for its end.
  EXPECT_EQ(AskInstance(tmp.path, "/opt/app", InstanceRequest::kClose, 2000), ::getpid());
  EXPECT_TRUE(WaitFor([&] { return first.Got().size() == 3; }, 5000));
  EXPECT_EQ(first.Got(),
            (std::vector<InstanceRequest>{InstanceRequest::kShow, InstanceRequest::kToggle, InstanceRequest::kClose}));

  CInstanceChannel other;
  EXPECT_EQ(other.ClaimOrAsk(tmp.path, "/opt/other", InstanceRequest::kShow, 2000, nullptr, why), Outcome::kFirst);
  EXPECT_EQ(AskInstance(tmp.path, "/opt/none", InstanceRequest::kShow, 500), 0) << "no copy of that folder runs";

  // A copy that is ending lets its folder go: the next start is a copy of its own.
  channel.Close();
  EXPECT_EQ(AskInstance(tmp.path, "/opt/app", InstanceRequest::kShow, 500), 0);
  CInstanceChannel next;
  EXPECT_EQ(next.ClaimOrAsk(tmp.path, "/opt/app", InstanceRequest::kShow, 2000, nullptr, why), Outcome::kFirst);
}

TEST(InstanceChannel, ASocketLeftByAKilledCopyDoesNotStopTheNextStart) {
  TempFolder tmp;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t copy = ::fork();
  ASSERT_GE(copy, 0);
  if (copy == 0) {
    CInstanceChannel channel;
    std::string why;
    const char ok = channel.ClaimOrAsk(tmp.path, "/opt/app", InstanceRequest::kShow, 2000, nullptr, why) ==
                    Outcome::kFirst ? '1' : '0';
    (void)!::write(ready[1], &ok, 1);
    for (;;) ::pause();
  }
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, '1');
  EXPECT_EQ(AskInstance(tmp.path, "/opt/app", InstanceRequest::kShow, 2000), copy);
  ::kill(copy, SIGKILL);
  ::waitpid(copy, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  ASSERT_TRUE(fs::exists(fs::symlink_status(tmp / InstanceChannelName("/opt/app")))) << "the killed copy's socket stays";

  std::string why;
  CInstanceChannel next;
  EXPECT_EQ(next.ClaimOrAsk(tmp.path, "/opt/app", InstanceRequest::kShow, 2000, nullptr, why), Outcome::kFirst) << why;
  EXPECT_EQ(AskInstance(tmp.path, "/opt/app", InstanceRequest::kShow, 2000), ::getpid());
}

TEST(InstanceChannel, TwoStartsAtOnceMakeOneCopy) {
  TempFolder tmp;
  for (int round = 0; round < 20; ++round) {
    const std::string app = "/opt/race" + std::to_string(round);
    CInstanceChannel a, b;
    Outcome oa{}, ob{};
    std::string whyA, whyB;
    std::thread other([&] { oa = a.ClaimOrAsk(tmp.path, app, InstanceRequest::kShow, 5000, nullptr, whyA); });
    ob = b.ClaimOrAsk(tmp.path, app, InstanceRequest::kShow, 5000, nullptr, whyB);
    other.join();
    EXPECT_EQ((oa == Outcome::kFirst) + (ob == Outcome::kFirst), 1) << whyA << " / " << whyB;
    EXPECT_EQ((oa == Outcome::kAnswered) + (ob == Outcome::kAnswered), 1) << whyA << " / " << whyB;
  }
}

TEST(InstanceChannel, ACopyThatHoldsTheFolderButNeverAnswersIsNotJoinedBySecondCopy) {
  TempFolder tmp;
  // A copy stuck before it listens: its lock is held, its socket never comes.
  const std::string lock = tmp / (InstanceChannelName("/opt/app") + ".lock");
  int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  std::string why;
  CInstanceChannel later;
  EXPECT_EQ(later.ClaimOrAsk(tmp.path, "/opt/app", InstanceRequest::kShow, 300, nullptr, why), Outcome::kNoAnswer);
  EXPECT_FALSE(why.empty());
  ::close(fd);
}

TEST(InstanceChannel, AnotherUsersRequestIsNotTaken) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can ask as another user";
  TempFolder tmp;
  // A folder anyone may enter, so that only the channel's own check stands in the way.
  ASSERT_EQ(::chmod(tmp.path.c_str(), 0777), 0);
  Received first;
  std::string why;
  CInstanceChannel channel;
  ASSERT_EQ(channel.ClaimOrAsk(tmp.path, "/opt/app", InstanceRequest::kShow, 2000, first.Handler(), why),
            Outcome::kFirst);
  ASSERT_EQ(::chmod((tmp / InstanceChannelName("/opt/app")).c_str(), 0777), 0);
  pid_t asker = ::fork();
  ASSERT_GE(asker, 0);
  if (asker == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    // Asked by hand: AskInstance would itself refuse to talk to another user's copy.
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = tmp / InstanceChannelName("/opt/app");
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(4);
    // The copy may already have hung up, which fails the send: not taken either.
    char answer[32] = {};
    const bool answered = ::send(fd, "toggle\n", 7, MSG_NOSIGNAL) == 7 && ::recv(fd, answer, sizeof answer, 0) > 0;
    ::_exit(answered ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(asker, &status, 0), asker);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "another user's request was answered (1), or the asker could not become that user (3) or connect (4)";
  // A request of the user's own, after it, is the first the copy was given.
  EXPECT_EQ(AskInstance(tmp.path, "/opt/app", InstanceRequest::kShow, 2000), ::getpid());
  EXPECT_TRUE(WaitFor([&] { return !first.Got().empty(); }, 5000));
  EXPECT_EQ(first.Got(), std::vector<InstanceRequest>{InstanceRequest::kShow});
}

// The updater program with real processes in a temporary AppDir: stand-in clients (a small
// program on the real window layer, tests/programs/stand_in_client.cpp) run from that folder and
// from others, the real `update` is started from the folder, and the test looks at which
// processes ended, which windows received WM_UPDATERCLOSE, what the executable is afterwards
// and what was started. The new version is signed with the build's release key
// (build/release-key, made by scripts/build), which the updater checks. Runs under Xvfb; a window
// manager is not needed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/file_util.h"
#include "platform/process.h"
#include "platform/process_window.h"
#include "platform/self_update.h"
#include "platform/update_record.h"
#include "tests/support/fifo.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/files.h"
#include "updater/updater.h"
#include "tests/support/wait.h"

namespace fs = std::filesystem;
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Runs a program so that it sees a folder read-only, as a folder installed by root looks to a
// user, or a read-only mount to everyone. The tests may run as root, whom permission bits do not
// stop: the folder is made read-only by a read-only bind mount in a user and mount namespace of
// the program's own, which whatever it starts shares. Where namespaces are not allowed and the
// tests run as root, the program runs as nobody instead, the folder owned by root and not
// writable by others.
class ReadOnlyRun {
 public:
  // How: "" until Find has run, then "mount", "nobody" or the reason neither works.
  static const std::string& How() {
    static const std::string how = Find();
    return how;
  }
  static bool Works() { return How() == "mount" || How() == "nobody"; }
  // The command line that runs a program with `folder` read-only (the program's path and
  // arguments follow it).
  static std::vector<std::string> Prefix(const std::string& folder) {
    if (How() == "mount") return {kUnshare, "-rm", "/bin/sh", "-c", kMountScript, "sh", folder};
    return {kSetpriv, "--reuid=65534", "--regid=65534", "--clear-groups"};
  }

 private:
  static constexpr const char* kUnshare = "/usr/bin/unshare";
  static constexpr const char* kSetpriv = "/usr/bin/setpriv";
  static constexpr const char* kMountScript =
      "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && shift && exec \"$@\"";
  static std::string Find() {
    TempFolder probe{"vm-readonly-"};
    std::vector<std::string> touch = {"/bin/sh", "-c", "touch \"$0/x\" 2>/dev/null && echo writable || echo read-only",
                                      probe.path};
    std::string out;
    std::vector<std::string> args = {"-rm", "/bin/sh", "-c", kMountScript, "sh", probe.path};
    args.insert(args.end(), touch.begin(), touch.end());
    if (access(kUnshare, X_OK) == 0 && RunForOutput(kUnshare, args, 10000, out) && out == "read-only\n") return "mount";
    if (getuid() == 0 && access(kSetpriv, X_OK) == 0) return "nobody";
    return "a read-only folder cannot be made here: no user and mount namespace (unshare -rm), and not root to run "
           "the program as nobody";
  }
};

class Updater : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path.empty());
    root_ = folder_.path;
    app_ = root_ + "/app";
    log_ = root_ + "/log";
    fs::create_directories(app_ + "/newver");
    oldExe_ = FileBytes(VM_TEST_BINARY_DIR "/tests/stand_in_client");
    ASSERT_FALSE(oldExe_.empty());
    // The new version: the same program with bytes appended, so that its size tells it apart.
    newExe_ = oldExe_ + std::string(4096, 'N');
    Install(app_ + "/velmorant", oldExe_);
    Install(app_ + "/newver/velmorant", newExe_);
    fs::copy_file(VM_TEST_BINARY_DIR "/update", app_ + "/update");
    std::string keyText, key;
    if (!ReadWholeFile(VM_TEST_BINARY_DIR "/release-key/secret.key", keyText) ||
        !FromHex(keyText.substr(0, keyText.find('\n')), key))
      GTEST_SKIP() << "this build has no release key of its own (build it with scripts/build)";
    secretKey_ = key;
    WriteRecord(newExe_);
  }

  // The record the client writes for a verified download, signed with the build's key.
  void WriteRecord(const std::string& bytes) {
    UpdateOffer offer{"1002", static_cast<int>(bytes.size()), CrcText(Crc32(bytes.data(), bytes.size())),
                      SignUpdate("1002", bytes, secretKey_), UpdateDigest(bytes)};
    ASSERT_TRUE(ReplaceFile(app_ + "/newver/crc.ini", FormatCrcRecord(offer)));
  }
  void TearDown() override {
    for (pid_t pid : children_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    for (pid_t pid : StartedPids()) kill(pid, SIGKILL);
    for (pid_t pid : StartedPids(oldExe_.size())) kill(pid, SIGKILL);
    EndProgramsOfTheFolder();
  }

  static void Install(const std::string& path, const std::string& bytes) {
    // Written beside and renamed: a started copy may still be running the file being replaced.
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_TRUE(ReplaceFile(path + ".tmp", bytes));
    chmod((path + ".tmp").c_str(), 0755);
    fs::rename(path + ".tmp", path);
  }

  // Starts `path`, after the command line `prefix` when one is given, its output in `output`
  // when one is named.
  pid_t Start(const std::string& path, bool window, std::vector<std::string> prefix = {},
              const std::string& output = "") {
    std::vector<std::string> env = {"STAND_IN_LOG=" + log_, std::string("STAND_IN_WINDOW=") + (window ? "1" : "0")};
    auto changed = [&](const std::string& entry) {
      for (const std::string& change : envChanges_)
        if (entry.rfind(change.substr(0, change.find('=')) + "=", 0) == 0) return true;
      return false;
    };
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("STAND_IN_", 0) != 0 && !changed(*e)) env.push_back(*e);
    for (const std::string& change : envChanges_)
      if (change.find('=') != std::string::npos) env.push_back(change);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    prefix.push_back(path);
    std::vector<char*> argv;
    for (auto& a : prefix) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!output.empty()) {
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
      posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0) << path;
    posix_spawn_file_actions_destroy(&actions);
    children_.push_back(pid);
    return pid;
  }

  // Starts `path` seeing the application folder read-only (ReadOnlyRun).
  pid_t StartWithReadOnlyApp(const std::string& path, bool window, const std::string& output = "") {
    if (ReadOnlyRun::How() == "nobody") {
      // Everything the program reads is the root's and readable, the log open to anyone.
      for (const std::string& folder : {root_, app_, app_ + "/newver"}) chmod(folder.c_str(), 0755);
      for (const std::string& file : {log_, output}) {
        if (file.empty()) continue;
        ReplaceFile(file, FileBytes(file));
        chmod(file.c_str(), 0666);
      }
    }
    return Start(path, window, ReadOnlyRun::Prefix(app_), output);
  }

  // Every process that runs a program of the application folder (a loop of starts the test
  // caused) is ended, by its id, until none is left.
  void EndProgramsOfTheFolder() {
    WaitFor([&] {
      std::vector<pid_t> ids;
      ListProcessIds(ids);
      bool any = false;
      for (pid_t pid : ids) {
        if (ProcessExecutablePath(pid).rfind(app_ + "/", 0) != 0) continue;
        kill(pid, SIGKILL);
        any = true;
      }
      return !any;
    }, 10000);
  }

  // Reaps a child that has ended; true when it has.
  bool Ended(pid_t pid) {
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      std::erase(children_, pid);
      return true;
    }
    return false;
  }

  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    std::istringstream in(FileBytes(log_));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  bool Logged(const std::string& line) const {
    auto lines = LogLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // Processes the updater started (not our children): "started <pid> <size>" of the new size
  // (or of another).
  std::vector<pid_t> StartedPids() const { return StartedPids(newExe_.size()); }
  std::vector<pid_t> StartedPids(size_t exeSize) const {
    std::vector<pid_t> pids;
    for (const auto& line : LogLines()) {
      std::istringstream in(line);
      std::string word;
      pid_t pid;
      size_t size;
      if (in >> word >> pid >> size && word == "started" && size == exeSize) pids.push_back(pid);
    }
    return pids;
  }

  TempFolder folder_{"vm-updater-"};
  std::string root_, app_, log_, oldExe_, newExe_, secretKey_;
  std::vector<pid_t> children_;
  // Changes to the environment of the programs Start starts: "NAME=value" sets, "NAME" removes.
  std::vector<std::string> envChanges_;
};

TEST(UpdaterRules, OnlyTheExactExecutableIsTheClient) {
  const std::string target = "/home/u/游戏 盒/velmorant";
  const struct {
    std::string exe;
    bool removed;  // the running file has no name left
    bool same;
  } rows[] = {
      {target, false, true},
      {target + " (deleted)", true, true},
      // A file really named "velmorant (deleted)" that still has its name is another program.
      {target + " (deleted)", false, false},
      {"/home/u/游戏 盒/velmorant2", false, false},
      {"/home/u/游戏 盒/velmorant-old/velmorant", false, false},
      {"/home/u/游戏 盒/newver/velmorant", false, false},
      {"/other" + target, false, false},
      {"/home/u/游戏 盒/Velmorant", false, false},
      {target + " (deleted) (deleted)", true, false},
      {"", false, false},
  };
  for (const auto& r : rows) EXPECT_EQ(IsSameExecutable(r.exe, r.removed, target), r.same) << r.exe << " " << r.removed;
  EXPECT_FALSE(IsSameExecutable("", false, ""));
  UpdaterPaths paths = UpdaterPathsFor("/opt/vm/update");
  EXPECT_EQ(paths.strNewCopy, "/opt/vm/newver/velmorant");
  EXPECT_EQ(paths.strRecord, "/opt/vm/newver/crc.ini");
  EXPECT_EQ(paths.strTarget, "/opt/vm/velmorant");
}

// Six copies start at the same moment, as at a session start: each must come up with its window.
TEST_F(Updater, EndsTheCopiesFromItsFolderOnlyAndStartsTheNewVersion) {
  ASSERT_TRUE(HaveDisplay()) << "run under Xvfb";
  Install(root_ + "/other/velmorant", oldExe_);
  Install(app_ + "/velmorant2", oldExe_);
  Install(root_ + "/app-old/velmorant", oldExe_);
  Install(app_ + "/velmorant (deleted)", oldExe_);
  // A copy whose executable was replaced while it ran: the kernel calls it "… (deleted)".
  pid_t replaced = Start(app_ + "/velmorant", false);
  ASSERT_TRUE(WaitFor([&] { return Logged("started " + std::to_string(replaced) + " " + std::to_string(oldExe_.size())); }, 10000));
  Install(app_ + "/velmorant", oldExe_);
  pid_t first = Start(app_ + "/velmorant", true);
  pid_t second = Start(app_ + "/velmorant", true);
  pid_t windowless = Start(app_ + "/velmorant", false);
  pid_t namedDeleted = Start(app_ + "/velmorant (deleted)", false);
  pid_t elsewhere = Start(root_ + "/other/velmorant", true);
  pid_t lookAlike = Start(app_ + "/velmorant2", true);
  pid_t oldFolder = Start(root_ + "/app-old/velmorant", true);
  for (pid_t pid : {first, second, elsewhere, lookAlike, oldFolder})
    ASSERT_TRUE(WaitFor([&] { return FindProcessWindow(pid) != 0; }, 20000)) << "no window for " << pid;

  pid_t updater = Start(app_ + "/update", false);
  ASSERT_TRUE(WaitFor([&] { return Ended(updater); }, 60000));

  for (pid_t pid : {first, second, windowless, replaced})
    EXPECT_TRUE(WaitFor([&] { return Ended(pid); }, 5000)) << pid;
  EXPECT_TRUE(Logged("close " + std::to_string(first)));
  EXPECT_TRUE(Logged("close " + std::to_string(second)));
  EXPECT_FALSE(Logged("close " + std::to_string(windowless)));
  for (pid_t pid : {elsewhere, lookAlike, oldFolder, namedDeleted}) {
    EXPECT_FALSE(Ended(pid)) << pid;
    EXPECT_FALSE(Logged("close " + std::to_string(pid)));
  }

  EXPECT_EQ(FileBytes(app_ + "/velmorant"), newExe_);
  EXPECT_EQ(access((app_ + "/velmorant").c_str(), X_OK), 0);
  EXPECT_FALSE(fs::exists(app_ + "/newver/velmorant"));
  EXPECT_TRUE(WaitFor([&] { return !StartedPids().empty(); }, 10000)) << "the new version was not started";
  // Nothing of the replacement is left beside the executable.
  for (const auto& entry : fs::directory_iterator(app_))
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

// A client of this version closes by itself when the updater asks it through the folder's
// single-instance channel: no display is needed, by the updater or by the client.
TEST_F(Updater, ClosesTheClientThroughItsChannelWithoutADisplay) {
  envChanges_ = {"STAND_IN_CHANNEL=1"};
  pid_t client = Start(app_ + "/velmorant", false);
  ASSERT_TRUE(WaitFor([&] { return Logged("listening " + std::to_string(client)); }, 10000));
  envChanges_ = {"DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND=wayland"};
  pid_t updater = Start(app_ + "/update", false);
  ASSERT_TRUE(WaitFor([&] { return Ended(updater); }, 60000));
  EXPECT_TRUE(Logged("close " + std::to_string(client) + " channel"));
  EXPECT_TRUE(Ended(client));
  EXPECT_EQ(FileBytes(app_ + "/velmorant"), newExe_);
  EXPECT_TRUE(WaitFor([&] { return !StartedPids().empty(); }, 10000)) << "the new version was not started";
}

TEST_F(Updater, WithoutADownloadedCopyNothingChanges) {
  fs::remove(app_ + "/newver/velmorant");
  pid_t client = Start(app_ + "/velmorant", false);
  ASSERT_TRUE(WaitFor([&] { return !LogLines().empty(); }, 10000));
  pid_t updater = Start(app_ + "/update", false);
  ASSERT_TRUE(WaitFor([&] { return Ended(updater); }, 10000));
  EXPECT_FALSE(Ended(client));
  EXPECT_EQ(FileBytes(app_ + "/velmorant"), oldExe_);
  EXPECT_EQ(LogLines().size(), 1u);
}

TEST_F(Updater, TheExecutableIsNeverMissingWhateverMomentTheUpdaterIsKilled) {
  // One whole run watched closely: the target must exist at every look.
  {
    std::atomic<bool> running{true};
    std::atomic<int> looks{0}, missing{0};
    std::thread watch([&] {
      struct stat st {};
      while (running) {
        if (stat((app_ + "/velmorant").c_str(), &st) != 0) ++missing;
        ++looks;
      }
    });
    pid_t updater = Start(app_ + "/update", false);
    bool ended = WaitFor([&] { return Ended(updater); }, 60000);
    running = false;
    watch.join();
    ASSERT_TRUE(ended);
    EXPECT_EQ(missing.load(), 0) << "of " << looks.load() << " looks";
    EXPECT_EQ(FileBytes(app_ + "/velmorant"), newExe_);
  }
  // Killed at moments across the run: before the copies are ended, while they are, around the
  // replacement, after the start. The executable is always one whole version, never missing.
  for (int atMs : {100, 700, 1450, 1560, 1600, 1650, 1700, 2300, 2900}) {
    SCOPED_TRACE(atMs);
    for (pid_t pid : StartedPids()) kill(pid, SIGKILL);
    fs::remove(log_);
    Install(app_ + "/velmorant", oldExe_);
    Install(app_ + "/newver/velmorant", newExe_);
    pid_t updater = Start(app_ + "/update", false);
    // The moment is the point of this test, so it is waited out as a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(atMs));
    kill(updater, SIGKILL);
    ASSERT_TRUE(WaitFor([&] { return Ended(updater); }, 10000));
    std::string now = FileBytes(app_ + "/velmorant");
    EXPECT_TRUE(now == oldExe_ || now == newExe_) << "the executable has " << now.size() << " bytes";
    EXPECT_EQ(access((app_ + "/velmorant").c_str(), X_OK), 0);
    // The downloaded copy goes only once the new version is in place.
    if (now == oldExe_) {
      EXPECT_EQ(FileBytes(app_ + "/newver/velmorant"), newExe_);
    }
  }
  // A copy left half made by a killed updater goes with the next run.
  pid_t ended = fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) _exit(0);
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
  const std::string half = app_ + "/velmorant.tmp-" + std::to_string(ended) + "-0";
  const std::string notOurs = app_ + "/velmorant2.tmp-" + std::to_string(ended) + "-0";
  ReplaceFile(half, "half a program");
  ReplaceFile(notOurs, "not ours");
  std::string why;
  EXPECT_TRUE(ReplaceExecutable(newExe_, app_ + "/velmorant", why)) << why;
  EXPECT_FALSE(fs::exists(half));
  EXPECT_TRUE(fs::exists(notOurs));
}

TEST_F(Updater, AFailedCopyChangesNothing) {
  std::string why;
  EXPECT_FALSE(ReplaceExecutable(newExe_, root_ + "/no-such-folder/velmorant", why));
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(FileBytes(app_ + "/velmorant"), oldExe_);
  EXPECT_EQ(FileBytes(app_ + "/newver/velmorant"), newExe_);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(app_)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"newver", "update", "velmorant"}));
}

// What the updater installs is what it checked, read from one descriptor: a copy changed after
// the client checked it (swapped for other bytes, cut short by a second client's download, a
// link planted in its place) is refused, the old client starts again, and the failure is noted
// for it so that it does not hand over again at once.
TEST_F(Updater, InstallsOnlyTheSignedBytesItReadItself) {
  std::string unsigned_ = newExe_;
  unsigned_[unsigned_.size() - 10] = 'X';
  const std::string victim = root_ + "/victim";
  struct Row {
    const char* name;
    std::function<void()> change;
  } rows[] = {
      {"swapped for other bytes", [&] { Install(app_ + "/newver/velmorant", unsigned_); }},
      // As a second client's download that truncated the file and had written 256 KiB of it.
      {"cut short in place",
       [&] {
         std::ofstream out(app_ + "/newver/velmorant", std::ios::binary | std::ios::trunc);
         out << newExe_.substr(0, std::min<size_t>(256 * 1024, newExe_.size() / 2));
       }},
      {"a link to a signed copy elsewhere",
       [&] {
         Install(victim, newExe_);
         fs::create_symlink(victim, app_ + "/newver/link");
         fs::rename(app_ + "/newver/link", app_ + "/newver/velmorant");
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    for (pid_t pid : StartedPids(oldExe_.size())) kill(pid, SIGKILL);
    fs::remove(log_);
    fs::remove(app_ + "/newver/failed.ini");
    fs::remove(app_ + "/newver/velmorant");
    Install(app_ + "/newver/velmorant", newExe_);
    pid_t updater = Start(app_ + "/update", false);
    // The updater waits about 1.6 s before it copies; the change comes well before.
    r.change();
    ASSERT_TRUE(WaitFor([&] { return Ended(updater); }, 60000));
    EXPECT_EQ(FileBytes(app_ + "/velmorant"), oldExe_);
    EXPECT_TRUE(WaitFor([&] { return !StartedPids(oldExe_.size()).empty(); }, 10000)) << "the old client was not started";
    FailedUpdate failed;
    ASSERT_TRUE(ParseFailedUpdate(FileBytes(app_ + "/newver/failed.ini"), failed));
    EXPECT_EQ(failed.strVer, "1002");
    EXPECT_NE(failed.strWhy.find("downloaded copy"), std::string::npos) << failed.strWhy;
  }
}

// A named pipe at one of newver's names never keeps the updater waiting once it has ended the
// clients: in place of the copy or its record it is a failed update (the old client starts
// again, with a note of why); in place of the note it is simply replaced.
TEST_F(Updater, ANamedPipeInNewverNeverHoldsItUp) {
  const struct {
    const char* name;
    bool installs;
    const char* why;
  } rows[] = {
      {"velmorant", false, "downloaded copy cannot be opened as a regular file"},
      {"crc.ini", false, "crc.ini cannot be read"},
      {"failed.ini", true, ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    for (pid_t pid : StartedPids(oldExe_.size())) kill(pid, SIGKILL);
    for (pid_t pid : StartedPids()) kill(pid, SIGKILL);
    fs::remove(log_);
    Install(app_ + "/velmorant", oldExe_);
    fs::remove_all(app_ + "/newver");
    Install(app_ + "/newver/velmorant", newExe_);
    WriteRecord(newExe_);
    const std::string pipe = app_ + "/newver/" + r.name;
    fs::remove(pipe);
    ASSERT_TRUE(MakeFifo(pipe));
    pid_t updater = Start(app_ + "/update", false);
    ASSERT_TRUE(WaitFor([&] { return Ended(updater); }, 30000)) << "the updater waits on the pipe";
    if (r.installs) {
      EXPECT_EQ(FileBytes(app_ + "/velmorant"), newExe_);
      EXPECT_TRUE(WaitFor([&] { return !StartedPids().empty(); }, 10000)) << "the new version was not started";
      EXPECT_FALSE(fs::exists(pipe));
    } else {
      EXPECT_EQ(FileBytes(app_ + "/velmorant"), oldExe_);
      EXPECT_TRUE(WaitFor([&] { return !StartedPids(oldExe_.size()).empty(); }, 10000)) << "the old client was not started";
      FailedUpdate failed;
      ASSERT_TRUE(ParseFailedUpdate(FileBytes(app_ + "/newver/failed.ini"), failed));
      EXPECT_NE(failed.strWhy.find(r.why), std::string::npos) << failed.strWhy;
    }
  }
}

// A disk too full for the new executable: the old client starts again, the verified copy and
// the note of the failure stay for it, and a later run (once there is room) still succeeds.
TEST_F(Updater, AFullDiskLeavesTheOldClientRunningAndANoteOfWhy) {
  pid_t updater = -1;
  ASSERT_TRUE(WithFileSizeLimit(16 * 1024, [&] { updater = Start(app_ + "/update", false); }));
  ASSERT_TRUE(WaitFor([&] { return Ended(updater); }, 60000));
  EXPECT_EQ(FileBytes(app_ + "/velmorant"), oldExe_);
  EXPECT_EQ(access((app_ + "/velmorant").c_str(), X_OK), 0);
  EXPECT_TRUE(WaitFor([&] { return !StartedPids(oldExe_.size()).empty(); }, 10000)) << "the old client was not started";
  EXPECT_EQ(FileBytes(app_ + "/newver/velmorant"), newExe_);
  FailedUpdate failed;
  ASSERT_TRUE(ParseFailedUpdate(FileBytes(app_ + "/newver/failed.ini"), failed));
  EXPECT_EQ(failed.strVer, "1002");
  EXPECT_NE(failed.strWhy.find("too large"), std::string::npos) << failed.strWhy;
  EXPECT_LE(std::llabs(failed.nTime - static_cast<long long>(time(nullptr))), 120);
  for (const auto& entry : fs::directory_iterator(app_))
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();

  updater = Start(app_ + "/update", false);
  ASSERT_TRUE(WaitFor([&] { return Ended(updater); }, 60000));
  EXPECT_EQ(FileBytes(app_ + "/velmorant"), newExe_);
  EXPECT_FALSE(fs::exists(app_ + "/newver/failed.ini"));
}

// A folder the updater cannot change (installed by root and run by a user, or a read-only
// mount): the copy fails, and neither the note of the failure nor the removal of the record can
// reach newver. The client it starts again is told in its environment, so that it does not hand
// over again in its run.
TEST_F(Updater, InAFolderItCannotChangeTheClientStartedAgainIsToldOfTheFailure) {
  if (!ReadOnlyRun::Works()) GTEST_SKIP() << ReadOnlyRun::How();
  const std::string output = root_ + "/update.log";
  pid_t updater = StartWithReadOnlyApp(app_ + "/update", false, output);
  ASSERT_TRUE(WaitFor([&] { return Ended(updater); }, 60000));
  EXPECT_EQ(FileBytes(app_ + "/velmorant"), oldExe_);
  ASSERT_TRUE(WaitFor([&] { return !StartedPids(oldExe_.size()).empty(); }, 10000)) << "the old client was not started";
  const pid_t client = StartedPids(oldExe_.size()).front();
  EXPECT_TRUE(WaitFor([&] { return Logged("told " + std::to_string(client) + " 1002"); }, 10000))
      << "the client was not told: " << FileBytes(output);
  EXPECT_TRUE(fs::exists(app_ + "/newver/crc.ini"));
  EXPECT_FALSE(fs::exists(app_ + "/newver/failed.ini"));
  EXPECT_NE(FileBytes(output).find("the failure cannot be noted"), std::string::npos) << FileBytes(output);
  // A successful replacement tells nothing.
  for (pid_t pid : StartedPids(oldExe_.size())) kill(pid, SIGKILL);
  fs::remove(log_);
  updater = Start(app_ + "/update", false);
  ASSERT_TRUE(WaitFor([&] { return Ended(updater); }, 60000));
  ASSERT_TRUE(WaitFor([&] { return !StartedPids().empty(); }, 10000)) << "the new version was not started";
  for (const auto& line : LogLines()) EXPECT_NE(line.rfind("told ", 0), 0u) << line;
}

// The real client in a folder it cannot change, with a verified new version waiting: it does not
// hand over to an updater that could not replace it (which would start it again, and again: a
// loop of starts and no window). Such a copy keeps its user's files elsewhere and takes no updates
// of its own: it shows its window, and the updater never runs.
TEST_F(Updater, AClientThatCannotBeReplacedStartsNormally) {
  ASSERT_TRUE(HaveDisplay()) << "run under Xvfb";
  if (ReadOnlyRun::How() != "mount")
    GTEST_SKIP() << (ReadOnlyRun::Works() ? "the client's window needs the display's key, which nobody cannot read"
                                          : ReadOnlyRun::How());
  const std::string installed = VM_TEST_BINARY_DIR "/AppDir";
  if (!fs::exists(installed + "/velmorant")) GTEST_SKIP() << "no installed AppDir (build with scripts/build)";
  fs::copy(installed, app_, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  const std::string output = root_ + "/client.log";
  pid_t client = StartWithReadOnlyApp(app_ + "/velmorant", false, output);
  bool ended = false;
  ASSERT_TRUE(WaitFor([&] { return FindProcessWindow(client) != 0 || (ended = Ended(client)); }, 60000))
      << FileBytes(output);
  ASSERT_FALSE(ended) << "the client ended to hand over: " << FileBytes(output);
  const std::string said = FileBytes(output);
  EXPECT_EQ(said.find("update:"), std::string::npos) << "the updater ran: " << said;
  EXPECT_EQ(FileBytes(app_ + "/newver/velmorant"), newExe_);
  std::vector<pid_t> ids;
  ASSERT_TRUE(ListProcessIds(ids));
  for (pid_t pid : ids)
    if (pid != client) EXPECT_NE(ProcessExecutablePath(pid).rfind(app_ + "/", 0), 0u) << "another program of the folder runs";
}

}  // namespace

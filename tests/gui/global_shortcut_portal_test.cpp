// The global hot key in a Wayland session, asked of the desktop portal's global shortcuts. No
// desktop here has a portal backend that grants shortcuts, so a scripted portal
// (tests/support/fake_shortcuts_portal.py) answers on a private session bus of the suite's own;
// the session is called a Wayland one through XDG_SESSION_TYPE while the windows stay on Xvfb.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/wnd.h"
#include "tests/support/files.h"
#include "tests/support/wait.h"

extern char** environ;

namespace {

constexpr UINT kLostMsg = WM_USER + 40;

struct HotKeyWindow : CWnd {
  std::vector<std::pair<UINT, WPARAM>> got;
  LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
    if (msg == WM_HOTKEY || msg == kLostMsg) got.emplace_back(msg, w);
    return CWnd::WindowProc(msg, w, l);
  }
  size_t Count(UINT msg) const {
    size_t n = 0;
    for (const auto& m : got) n += m.first == msg;
    return n;
  }
};

pid_t Spawn(std::vector<std::string> args, int stdoutFd = -1) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void Stop(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

}  // namespace

class PortalHotKey : public ::testing::Test {
 protected:
  // One private bus for the suite: the process keeps its first session bus connection.
  static void SetUpTestSuite() {
    folder_ = new TempFolder("vm-portal-");
    const std::string addressFile = *folder_ / "bus";
    int fd = ::open(addressFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    bus_ = Spawn({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"}, fd);
    ::close(fd);
    ASSERT_GT(bus_, 0);
    ASSERT_TRUE(WaitFor([&] { return FileBytes(addressFile).find('\n') != std::string::npos; }, 10000));
    std::string address = FileBytes(addressFile);
    address.resize(address.find('\n'));
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    setenv("XDG_SESSION_TYPE", "wayland", 1);
    ASSERT_TRUE(InitWindowing());
  }
  static void TearDownTestSuite() {
    Stop(bus_);
    delete folder_;
  }
  void TearDown() override { Stop(portal_); }

  void StartPortal() {
    ::unlink(Log().c_str());  // a log of this portal's own, its "ready" included
    portal_ = Spawn({VM_TEST_SOURCE_DIR "/tests/support/fake_shortcuts_portal.py", Log(), *folder_ / "refuse"});
    ASSERT_GT(portal_, 0);
    ASSERT_TRUE(WaitFor([&] { return Logged("ready"); }, 10000));
  }
  std::string Log() const { return *folder_ / "portal.log"; }
  bool Logged(const std::string& line) const { return ("\n" + FileBytes(Log())).find("\n" + line + "\n") != std::string::npos; }

  static TempFolder* folder_;
  static pid_t bus_;
  pid_t portal_ = -1;
};
TempFolder* PortalHotKey::folder_ = nullptr;
pid_t PortalHotKey::bus_ = -1;

TEST_F(PortalHotKey, ThePortalsShortcutReachesTheWindowAsItsHotKey) {
  StartPortal();
  HotKeyWindow wnd;
  ASSERT_TRUE(wnd.CreateTopLevel("portal", RECT{0, 0, 200, 100}, 0));
  EXPECT_TRUE(RegisterHotKey(&wnd, 7, MOD_CONTROL, 'D', kLostMsg));
  ASSERT_TRUE(WaitFor([&] { return Logged("BindShortcuts hotkey CTRL+d"); }, 10000)) << FileBytes(Log());
  // Activated once bound (the portal's answer to BindShortcuts has reached the window's side
  // when the window hears the activation; until then it is activated again).
  ASSERT_TRUE(WaitFor([&] {
    kill(portal_, SIGUSR1);
    return WaitFor([&] { return wnd.Count(WM_HOTKEY) > 0; }, 500);
  }, 10000));
  EXPECT_EQ(wnd.got.front(), (std::pair<UINT, WPARAM>{WM_HOTKEY, 7}));
  EXPECT_EQ(wnd.Count(kLostMsg), 0u);
  // The window's end closes its shortcut session.
  wnd.DestroyWindow();
  EXPECT_TRUE(WaitFor([&] { return FileBytes(Log()).find("Close /org/freedesktop/portal/desktop/session/") != std::string::npos; }, 10000));
}

TEST_F(PortalHotKey, ARefusedShortcutIsToldToTheWindowOnce) {
  ASSERT_TRUE(ReplaceFile(*folder_ / "refuse", ""));
  StartPortal();
  HotKeyWindow wnd;
  ASSERT_TRUE(wnd.CreateTopLevel("portal", RECT{0, 0, 200, 100}, 0));
  EXPECT_TRUE(RegisterHotKey(&wnd, 3, MOD_CONTROL, 'D', kLostMsg));
  EXPECT_TRUE(WaitFor([&] { return wnd.Count(kLostMsg) == 1; }, 10000));
  kill(portal_, SIGUSR1);
  EXPECT_TRUE(WaitFor([&] { return Logged("Activated 0"); }, 10000));
  EXPECT_EQ(wnd.Count(WM_HOTKEY), 0u);
  ::unlink((*folder_ / "refuse").c_str());
}

TEST_F(PortalHotKey, WithoutThePortalTheKeyIsNotGlobal) {
  HotKeyWindow wnd;
  ASSERT_TRUE(wnd.CreateTopLevel("portal", RECT{0, 0, 200, 100}, 0));
  // No portal on the bus: in a Wayland session the key is then had on XWayland only.
  EXPECT_FALSE(RegisterHotKey(&wnd, 5, MOD_CONTROL, 'D', kLostMsg));
}

// ctest-labels: threaded
// The update check's thread, one check at a time, with a check that holds until the test lets it
// go (or a stop is requested). The test plays the window: it hears of each check's end and passes
// it on, as the window does with WM_UPDATECHECKED.
#include "app/update_checks.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "tests/support/wait.h"

namespace {

class HeldChecks {
 public:
  // The check: counts itself in, waits to be let go or stopped, and tells that it ended.
  CUpdateChecks::Check Check() {
    return [this](std::stop_token stop) {
      std::unique_lock<std::mutex> lock(m_mutex);
      ++m_inside;
      m_mostInside = std::max(m_mostInside, m_inside);
      const int released = m_released;
      m_changed.wait(lock, stop, [&] { return m_released > released; });
      if (stop.stop_requested()) ++m_stopped;
      --m_inside;
      ++m_ended;
    };
  }
  void Release() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_released;
    m_changed.notify_all();
  }
  // Gives `checks` this check and asks for one; true once it runs.
  bool StartIn(CUpdateChecks& checks) {
    checks.SetCheck(Check());
    checks.Request();
    return WaitFor([&] { return Inside() == 1; });
  }
  // Lets the running check go and, once it has ended (the `ended`th so far), tells `checks` as
  // the window does.
  bool Finish(CUpdateChecks& checks, int ended) {
    Release();
    if (!WaitFor([&] { return Ended() == ended; })) return false;
    checks.Ended();
    return true;
  }
  int Inside() { return Read(m_inside); }
  int MostInside() { return Read(m_mostInside); }
  int Ended() { return Read(m_ended); }
  int Stopped() { return Read(m_stopped); }

 private:
  int Read(const int& value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return value;
  }
  std::mutex m_mutex;
  std::condition_variable_any m_changed;
  int m_inside = 0, m_mostInside = 0, m_released = 0, m_ended = 0, m_stopped = 0;
};

TEST(UpdateChecks, OneAtATimeAndOneMoreForEverythingAskedMeanwhile) {
  HeldChecks held;
  CUpdateChecks checks;
  ASSERT_TRUE(held.StartIn(checks));
  // The portal comes back and the day passes while the first check still waits on the network.
  for (int i = 0; i < 5; ++i) checks.Request();
  EXPECT_EQ(checks.Started(), 1);
  EXPECT_EQ(checks.Asked(), 6);

  ASSERT_TRUE(held.Finish(checks, 1));
  // One more check for all that was asked meanwhile, and only once the first has ended.
  ASSERT_TRUE(WaitFor([&] { return held.Inside() == 1; }));
  EXPECT_EQ(checks.Started(), 2);
  ASSERT_TRUE(held.Finish(checks, 2));
  EXPECT_FALSE(checks.Running());
  EXPECT_EQ(checks.Started(), 2) << "nothing was asked while the second ran";

  // Asked again later: a check of its own at once.
  checks.Request();
  EXPECT_EQ(checks.Started(), 3);
  ASSERT_TRUE(WaitFor([&] { return held.Inside() == 1; }));
  ASSERT_TRUE(held.Finish(checks, 3));
  EXPECT_EQ(held.MostInside(), 1);
  EXPECT_EQ(held.Stopped(), 0);
}

// The window closes while a check waits on the network: the check is stopped and waited for,
// what was asked meanwhile never starts, and nothing starts any more.
TEST(UpdateChecks, StoppingEndsTheRunningCheckAndStartsNoOther) {
  HeldChecks held;
  {
    CUpdateChecks checks;
    ASSERT_TRUE(held.StartIn(checks));
    checks.Request();
    checks.Stop();
    EXPECT_EQ(held.Ended(), 1);
    EXPECT_EQ(held.Stopped(), 1);
    checks.Ended();
    checks.Request();
    EXPECT_EQ(checks.Started(), 1);
    EXPECT_FALSE(checks.Running());
  }
  // The destructor alone stops a running check too.
  {
    CUpdateChecks checks;
    ASSERT_TRUE(held.StartIn(checks));
  }
  EXPECT_EQ(held.Ended(), 2);
  EXPECT_EQ(held.Stopped(), 2);
}

}  // namespace

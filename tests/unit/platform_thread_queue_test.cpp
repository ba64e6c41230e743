// ctest-labels: threaded
#include "platform/thread_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <set>
#include <thread>
#include <vector>

using namespace ThreadQueue;

namespace {

// Each test runs its queue on a fresh thread, so that queues never leak from one test into
// the next.
template <typename F>
void OnNewThread(F f) {
  std::thread t(f);
  t.join();
}

TEST(ThreadQueue, FiltersByWindowAndRangeAndKeepsOrder) {
  OnNewThread([] {
    std::vector<UINT> seen;
    uintptr_t wnd = CreateThreadWindow([&](uintptr_t, UINT msg, WPARAM, LPARAM) -> LRESULT {
      seen.push_back(msg);
      return 7;
    });
    PostMessage(wnd, WM_USER + 1, 0, 0);
    PostThreadMessage(GetCurrentThreadId(), WM_USER + 2, 0, 0);
    PostMessage(wnd, WM_USER + 3, 0, 0);

    MSG msg;
    // PM_NOREMOVE leaves the message where it is.
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1u);
    // Thread messages only.
    ASSERT_TRUE(PeekMessage(&msg, HWND_THREAD_ONLY, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 2u);
    // A range that skips the first window message.
    ASSERT_TRUE(PeekMessage(&msg, wnd, WM_USER + 3, WM_USER + 3, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 3u);
    EXPECT_EQ(DispatchMessage(&msg), 7);
    EXPECT_FALSE(PeekMessage(&msg, wnd, WM_USER + 2, WM_USER + 9, PM_REMOVE));
    ASSERT_TRUE(GetMessage(&msg, wnd, 0, 0));
    EXPECT_EQ(msg.message, WM_USER + 1u);
    EXPECT_FALSE(TranslateMessage(&msg));
    DispatchMessage(&msg);
    EXPECT_EQ(seen, (std::vector<UINT>{WM_USER + 3, WM_USER + 1}));
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));

    // A destroyed window takes its queued messages and timers with it.
    PostMessage(wnd, WM_USER + 4, 0, 0);
    SetTimer(wnd, 5, 1);
    EXPECT_TRUE(DestroyThreadWindow(wnd));
    EXPECT_FALSE(PostMessage(wnd, WM_USER + 5, 0, 0));
    EXPECT_EQ(SetTimer(wnd, 5, 1), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));

    PostQuitMessage(3);
    EXPECT_FALSE(GetMessage(&msg, 0, 0, 0));
    EXPECT_EQ(msg.wParam, 3u);
  });
}

TEST(ThreadQueue, TimersGiveOneWmTimerPerPeriodAndStopWhenKilled) {
  OnNewThread([] {
    uintptr_t wnd = CreateThreadWindow([](uintptr_t, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    ASSERT_EQ(SetTimer(wnd, 42, 20), 42u);
    UINT_PTR threadTimer = SetTimer(0, 0, 30);
    ASSERT_NE(threadTimer, 0u);
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, 0, WM_TIMER, WM_TIMER, PM_REMOVE));  // not due yet
    bool windowTick = false, threadTick = false;
    while (!(windowTick && threadTick)) {
      ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
      ASSERT_EQ(msg.message, WM_TIMER);
      if (msg.hwnd == wnd && msg.wParam == 42) windowTick = true;
      if (msg.hwnd == 0 && msg.wParam == threadTimer) threadTick = true;
    }
    // A due timer gives one WM_TIMER, however long nobody read it.
    std::this_thread::sleep_for(std::chrono::milliseconds(70));
    int ticks = 0;
    while (PeekMessage(&msg, wnd, WM_TIMER, WM_TIMER, PM_REMOVE)) ++ticks;
    EXPECT_EQ(ticks, 1);
    EXPECT_TRUE(KillTimer(wnd, 42));
    EXPECT_FALSE(KillTimer(wnd, 42));
    EXPECT_TRUE(KillTimer(0, threadTimer));
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
  });
}

TEST(ThreadQueue, WaitMessageSleepsUntilSomethingNewAndPostsCrossThreads) {
  std::atomic<DWORD> workerId{0};
  std::atomic<bool> ready{false};
  std::vector<WPARAM> received;
  std::thread worker([&] {
    MSG msg;
    PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE);  // makes the queue
    workerId = GetCurrentThreadId();
    ready = true;
    // A message already examined does not end WaitMessage again: the worker leaves an
    // unrelated message in the queue and still sleeps until the next post.
    while (GetMessage(&msg, 0, 0, 0)) {
      received.push_back(msg.wParam);
      if (msg.wParam == 1) {
        PostThreadMessage(GetCurrentThreadId(), WM_USER + 9, 99, 0);
        EXPECT_TRUE(PeekMessage(&msg, 0, WM_USER + 9, WM_USER + 9, PM_NOREMOVE));
        EXPECT_TRUE(WaitMessage());  // woken by the second post from the main thread
        EXPECT_TRUE(PeekMessage(&msg, 0, WM_USER + 9, WM_USER + 9, PM_REMOVE));
      }
    }
  });
  while (!ready) std::this_thread::yield();
  EXPECT_TRUE(PostThreadMessage(workerId, WM_USER, 1, 0));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_TRUE(PostThreadMessage(workerId, WM_USER, 2, 0));
  EXPECT_TRUE(PostThreadMessage(workerId, WM_QUIT, 0, 0));
  worker.join();
  EXPECT_EQ(received, (std::vector<WPARAM>{1, 2}));
  // The queue went with its thread.
  EXPECT_FALSE(PostThreadMessage(workerId, WM_USER, 3, 0));
}

// The broken form of WaitMessage (waking for a message the thread has already looked at) makes
// GetMessage spin. The worker leaves an examined message in its queue and waits; the main
// thread raises a flag just before it posts, so a wait that ended without the post is caught
// by the flag, not by a clock.
TEST(ThreadQueue, WaitMessageIgnoresAnAlreadyExaminedMessage) {
  std::atomic<DWORD> workerId{0};
  std::atomic<bool> waiting{false}, returned{false}, posted{false};
  bool postedWhenWoken = false;
  std::thread worker([&] {
    MSG msg;
    PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE);  // makes the queue
    EXPECT_TRUE(PostThreadMessage(GetCurrentThreadId(), WM_USER + 1, 0, 0));
    EXPECT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE));
    workerId = GetCurrentThreadId();
    waiting = true;
    WaitMessage();
    postedWhenWoken = posted;
    returned = true;
    // Both messages are still there, in order.
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1u);
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 2u);
  });
  while (!waiting) std::this_thread::yield();
  // Give a wrong wake-up the time to happen; a correct worker sleeps through all of it.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
  while (!returned && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  posted = true;
  EXPECT_TRUE(PostThreadMessage(workerId, WM_USER + 2, 0, 0));
  worker.join();
  EXPECT_TRUE(postedWhenWoken) << "WaitMessage returned for the message it had already seen";
}

// A timer's sleep is computed in 64-bit time and handed to poll() clamped to what it takes, so a
// timer weeks away (beyond 2^31 ms, or the longest 32-bit period) still wakes the thread.
TEST(ThreadQueue, PollTimeoutRoundsUpAndClampsFarTimers) {
  using std::chrono::milliseconds;
  using std::chrono::nanoseconds;
  using Dur = std::chrono::steady_clock::duration;
  const struct {
    const char* name;
    Dur untilDue;
    int want;
  } cases[] = {
      {"already due", Dur::zero(), 0},
      {"overdue", -milliseconds(5), 0},
      {"part of a millisecond", nanoseconds(1), 1},
      {"just over a millisecond", milliseconds(1) + nanoseconds(1), 2},
      {"one second", milliseconds(1000), 1000},
      {"largest poll timeout", milliseconds(INT_MAX), INT_MAX},
      {"just beyond it", milliseconds(int64_t{INT_MAX} + 1), INT_MAX},
      {"30 days", milliseconds(int64_t{30} * 24 * 3600 * 1000), INT_MAX},
      {"longest timer period", milliseconds(int64_t{UINT_MAX}), INT_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(PollTimeoutMs(c.untilDue), c.want) << c.name;

  // A far timer set on a queue neither fires nor disturbs a near one.
  OnNewThread([] {
    UINT_PTR far = SetTimer(0, 0, UINT_MAX);
    UINT_PTR near = SetTimer(0, 0, 5);
    MSG msg;
    ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.wParam, near);
    EXPECT_TRUE(KillTimer(0, far));
  });
}

// A handle outlives its window (a message in flight, a member not yet cleared): it must never
// come to name a later window, as a reused address would.
TEST(ThreadQueue, ThreadWindowHandlesAreNeverReused) {
  OnNewThread([] {
    std::set<uintptr_t> seen;
    for (int i = 0; i < 50; ++i) {
      uintptr_t old = CreateThreadWindow([](uintptr_t, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
      ASSERT_TRUE(seen.insert(old).second) << "handle " << old << " given out twice";
      ASSERT_TRUE(DestroyThreadWindow(old));
      uintptr_t fresh = CreateThreadWindow([](uintptr_t, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
      EXPECT_FALSE(IsThreadWindow(old));
      EXPECT_FALSE(PostMessage(old, WM_USER, 0, 0)) << "a stale handle reached a new window";
      ASSERT_TRUE(seen.insert(fresh).second) << "handle " << fresh << " given out twice";
      DestroyThreadWindow(fresh);
    }
  });
}

TEST(ThreadQueue, IdleHookRunsOnlyWhenSet) {
  OnNewThread([] {
    EXPECT_FALSE(RunIdle(0));
    long lastCount = 0;
    SetIdleHook([&](long n) -> BOOL {
      lastCount = n;
      return TRUE;
    });
    EXPECT_TRUE(RunIdle(-1));
    EXPECT_EQ(lastCount, -1);
  });
}

}  // namespace

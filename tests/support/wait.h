// The one way the tests wait: for a condition, with a deadline, never for a fixed time.
#pragma once
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "platform/wnd.h"

// Runs the window layer's messages and the main loop until `done` holds (true) or `limitMs` have
// passed (false; the condition is looked at once more at the deadline). A test without windows
// simply polls the condition every few milliseconds.
//
// A condition that takes a while to look at (a picture of the screen or of a page, a script run
// in a page) is looked at for at most a fifth of the time, and at least every half second:
// looked at back to back, it keeps the processor, the display server and the page's process
// from the work being waited for (a game's player then starts many times slower).
inline bool WaitFor(const std::function<bool()>& done, int limitMs = 15000) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point next{};
  bool held = PumpMessagesUntil(
      [&] {
        const Clock::time_point start = Clock::now();
        if (start < next) return false;
        if (done()) return true;
        const Clock::time_point end = Clock::now();
        next = end + std::min<Clock::duration>(4 * (end - start), std::chrono::milliseconds(500));
        return false;
      },
      limitMs);
  return held || done();
}

// Removes `folder` and everything in it. The web engine's processes keep their cache in a test's
// application folder and may still be writing into it when the test ends, so the removal is
// tried again until it holds or `limitMs` have passed. Never throws: a folder left behind in the
// temporary folder fails no test.
inline void RemoveFolder(const std::string& folder, int limitMs = 10000) {
  std::error_code error;
  WaitFor([&] { return std::filesystem::remove_all(folder, error), !error; }, limitMs);
}

// At most `limit` events within any `windowMs`: how often a page that keeps failing is loaded
// again, how many windows pages may open by script. A run of events that comes back at once (a
// page that hangs its process at every load) uses the limit up and is then refused; events that
// come now and then (a crash a day) are always allowed. Pure: the caller gives the time.
// Toolkit-free.
#pragma once
#include <cstdint>
#include <deque>

class RateLimit {
 public:
  RateLimit(int limit, int64_t windowMs) : m_limit(limit), m_windowMs(windowMs) {}

  // One more event at `nowMs` (a monotonic clock): true when it is allowed, and it is then
  // counted. A refused event is not counted, so the limit comes back `windowMs` after the events
  // it holds.
  bool Take(int64_t nowMs);
  // Events counted within the window that ends at `nowMs`.
  int Used(int64_t nowMs);

 private:
  void Forget(int64_t nowMs);
  int m_limit;
  int64_t m_windowMs;
  std::deque<int64_t> m_taken;  // times of the events still in the window, oldest first
};

// The wait before the try after `attempt` failed ones (0 = the first failure): `firstMs`,
// doubling each time, never more than `mostMs`.
unsigned DoublingDelayMs(int attempt, unsigned firstMs, unsigned mostMs);

// Tries again after a failure with a growing wait: the first failure waits `firstMs`, each one
// that follows within `calmMs` of the one before waits twice as long, at most `mostMs`; a failure
// after `calmMs` without one starts again from `firstMs`. Pure: the caller gives the time.
class BackOff {
 public:
  BackOff(unsigned firstMs, unsigned mostMs, int64_t calmMs) : m_firstMs(firstMs), m_mostMs(mostMs), m_calmMs(calmMs) {}
  // A failure at `nowMs` (a monotonic clock): how long to wait before trying again.
  unsigned Next(int64_t nowMs);

 private:
  unsigned m_firstMs, m_mostMs;
  int64_t m_calmMs;
  int m_failures = 0;  // failures in the current run
  int64_t m_lastMs = 0;
};

// How often something that keeps failing is started again: at most `limit` restarts within any
// `windowMs`. A failure that comes back at once (a page that hangs or crashes its process at
// every load) uses the budget up and is then left alone; one that comes now and then (a crash a
// day) is restarted every time. Pure: the caller gives the time. Toolkit-free.
#pragma once
#include <cstdint>
#include <deque>

class RestartBudget {
 public:
  RestartBudget(int limit, int64_t windowMs) : m_limit(limit), m_windowMs(windowMs) {}

  // One more failure at `nowMs` (a monotonic clock): true when it may be restarted, which is
  // then counted. A refused restart is not counted, so the budget comes back `windowMs` after
  // the restarts it holds.
  bool Take(int64_t nowMs);
  // Restarts counted within the window that ends at `nowMs`.
  int Used(int64_t nowMs);

  int Limit() const { return m_limit; }
  int64_t WindowMs() const { return m_windowMs; }

 private:
  void Forget(int64_t nowMs);
  int m_limit;
  int64_t m_windowMs;
  std::deque<int64_t> m_restarts;  // times of the restarts still in the window, oldest first
};

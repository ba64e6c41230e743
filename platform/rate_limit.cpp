/*
 * Counts recent events against a limit and works out growing waits, from times the caller passes
 * in.
 */
#include "platform/rate_limit.h"

void RateLimit::Forget(int64_t nowMs) {
  while (!m_taken.empty() && nowMs - m_taken.front() >= m_windowMs) m_taken.pop_front();
}

int RateLimit::Used(int64_t nowMs) {
  Forget(nowMs);
  return static_cast<int>(m_taken.size());
}

bool RateLimit::Take(int64_t nowMs) {
  if (Used(nowMs) >= m_limit) return false;
  m_taken.push_back(nowMs);
  return true;
}

unsigned DoublingDelayMs(int attempt, unsigned firstMs, unsigned mostMs) {
  unsigned delay = firstMs;
  // With firstMs 100 and mostMs 1000, attempts 0 to 4 give 100, 200, 400, 800 and 1000 (1600 cut).
  for (int i = 0; i < attempt && delay < mostMs; ++i) delay *= 2;
  return delay < mostMs ? delay : mostMs;
}

unsigned BackOff::Next(int64_t nowMs) {
  if (m_failures > 0 && nowMs - m_lastMs >= m_calmMs) m_failures = 0;
  m_lastMs = nowMs;
  return DoublingDelayMs(m_failures++, m_firstMs, m_mostMs);
}

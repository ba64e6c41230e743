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

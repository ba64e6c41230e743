/*
 * Keeps a sliding window of restart times: those windowMs old or older are dropped before the rest
 * are counted.
 */
#include "platform/restart_budget.h"

void RestartBudget::Forget(int64_t nowMs) {
  while (!m_restarts.empty() && nowMs - m_restarts.front() >= m_windowMs) m_restarts.pop_front();
}

int RestartBudget::Used(int64_t nowMs) {
  Forget(nowMs);
  return static_cast<int>(m_restarts.size());
}

bool RestartBudget::Take(int64_t nowMs) {
  if (Used(nowMs) >= m_limit) return false;
  m_restarts.push_back(nowMs);
  return true;
}

/*
 * Runs the check on a worker thread, one at a time; the flags have no lock, so Request, Ended and
 * Stop belong on one thread.
 */
#include "app/update_checks.h"

void CUpdateChecks::Request() {
  ++m_nAsked;
  if (m_bStopped || !m_check) return;
  if (m_bRunning) {
    // A flag, not a count: three requests during one check start one more.
    m_bAgain = true;
    return;
  }
  Start();
}

void CUpdateChecks::Ended() {
  if (!m_bRunning) return;
  // The check has returned; its thread ends with it.
  if (m_thread.joinable()) m_thread.join();
  m_bRunning = false;
  if (m_bAgain && !m_bStopped) {
    m_bAgain = false;
    Start();
  }
}

void CUpdateChecks::Stop() {
  m_bStopped = true;
  m_bAgain = false;
  if (m_thread.joinable()) {
    m_thread.request_stop();
    m_thread.join();
  }
  m_bRunning = false;
}

void CUpdateChecks::Start() {
  m_bRunning = true;
  ++m_nStarted;
  m_thread = std::jthread(m_check);
}

// The background update check runs on a thread of its own: at start, again when the portal
// answers after it could not be reached, and once a day while the program runs. Never two at
// once: a check asked for while one runs starts as soon as that one has ended.
#pragma once
#include <functional>
#include <stop_token>
#include <thread>

class CUpdateChecks {
 public:
  // The check itself, run on its thread; it returns soon after `stop` is requested.
  using Check = std::function<void(std::stop_token stop)>;

  CUpdateChecks() = default;
  // Stops a running check and waits for it.
  ~CUpdateChecks() { Stop(); }
  CUpdateChecks(const CUpdateChecks&) = delete;
  CUpdateChecks& operator=(const CUpdateChecks&) = delete;

  // What a check runs; given once, before the first Request.
  void SetCheck(Check check) { m_check = std::move(check); }

  // A check now, or, while one runs, one more as soon as it has ended (however often this is
  // asked meanwhile).
  void Request();
  // The running check's thread has returned (the check tells its owner, which calls this on its
  // own thread): the thread is joined and a check asked for meanwhile starts.
  void Ended();
  // Asks a running check to stop and waits for it; nothing starts any more.
  void Stop();

  bool Running() const { return m_bRunning; }
  // How many checks were asked for and how many started, so far.
  int Asked() const { return m_nAsked; }
  int Started() const { return m_nStarted; }

 private:
  void Start();
  Check m_check;
  std::jthread m_thread;
  bool m_bRunning = false;
  bool m_bAgain = false;
  bool m_bStopped = false;
  int m_nAsked = 0;
  int m_nStarted = 0;
};

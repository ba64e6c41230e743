/*
 * Lowers the process's soft RLIMIT_FSIZE and sets the SIGXFSZ action around one call of the step,
 * then puts both back; false means that the step was not run.
 */
#include "tests/support/file_size_limit.h"

#include <csignal>

bool WithFileSizeLimit(rlim_t bytes, const std::function<void()>& step, bool ignoreSignal) {
  rlimit saved{};
  if (getrlimit(RLIMIT_FSIZE, &saved) != 0) return false;
  rlimit small = saved;
  small.rlim_cur = bytes;
  struct sigaction oldAction {};
  sigaction(SIGXFSZ, nullptr, &oldAction);
  if (ignoreSignal) std::signal(SIGXFSZ, SIG_IGN);
  if (setrlimit(RLIMIT_FSIZE, &small) != 0) {
    sigaction(SIGXFSZ, &oldAction, nullptr);
    return false;
  }
  step();
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &oldAction, nullptr);
  return true;
}

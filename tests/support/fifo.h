// Named pipes planted where a program expects a file, and a deadline for a step that might wait
// on one for ever.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>

// Makes a named pipe at `path`; false when it cannot be made.
inline bool MakeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0644) == 0; }

// Runs `step` on a thread of its own and tells whether it ended within `limitMs`. A step still
// running then is taken to wait on the pipe at `fifo`: a writer opens and closes it until the
// step sees the end of its (empty) contents and ends, so that the test itself never hangs.
inline bool FinishesDespiteFifo(const std::string& fifo, const std::function<void()>& step, int limitMs = 5000) {
  std::future<void> done = std::async(std::launch::async, step);
  if (done.wait_for(std::chrono::milliseconds(limitMs)) == std::future_status::ready) return true;
  while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  }
  return false;
}

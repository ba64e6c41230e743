// Helpers for the socket and HTTP client tests: a loopback-only network for the test process,
// a scripted fake peer for faults a real server will not show on demand, and a message pump
// that runs the calling thread's queue until a condition holds.
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>
#include <thread>

// Moves this process into a new network namespace in which only loopback exists and is up, so
// that nothing a test does (a name lookup included) can send a packet off this machine.
// Threads and child processes started afterwards inherit it. Call it before starting any thread.
// Returns false (with the reason) when the namespace cannot be made.
bool EnterLoopbackOnlyNetwork(std::string* pError = nullptr);

// Runs the calling thread's message queue (dispatching every message) until `done` holds or
// `limitMs` passes; returns whether `done` held. The limit only guards against a hang.
bool PumpUntil(const std::function<bool()>& done, int limitMs = 10000);

// A fake peer on 127.0.0.1: accepts one connection on its own thread and runs the script on
// the connected descriptor (blocking I/O). The thread is joined when the object goes.
class ScriptedPeer {
 public:
  using Script = std::function<void(int fd)>;
  // Listens on the given port (0: a free one).
  explicit ScriptedPeer(Script script, int port = 0);
  ~ScriptedPeer();
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  int Port() const { return m_port; }
  // Waits for the script to end.
  void Join();

  // Blocking helpers for scripts. ReadExactly/ReadUntil return what arrived (shorter when the
  // connection ended first).
  static std::string ReadExactly(int fd, size_t count);
  static std::string ReadUntil(int fd, const std::string& terminator, size_t limit = 65536);
  static bool WriteAll(int fd, const std::string& data);
  // Writes each byte on its own, pausing between them, so that each lands in its own read.
  static bool WriteTrickled(int fd, const std::string& data, int pauseMs = 15);
  // True when the other side closed (reads return end of stream or an error) within limitMs.
  static bool WaitPeerClosed(int fd, int limitMs = 10000);
  // Ends the connection with a reset instead of an orderly close.
  static void Reset(int fd);

 private:
  int m_listenFd = -1;
  int m_port = 0;
  std::thread m_thread;
};

// A free TCP port on 127.0.0.1 (bound and released, so a race is possible but unlikely).
int FreeLoopbackPort();
// True once something accepts connections on 127.0.0.1:port, within limitMs.
bool WaitForLoopbackPort(int port, int limitMs = 10000);

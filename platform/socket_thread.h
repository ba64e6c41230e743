// The socket layer's bookkeeping, apart from the socket class: each thread's table of sockets
// (its poll source and notification window, socket_thread.cpp) and the process-wide table of
// handles. Private to platform/: only async_socket.cpp and socket_thread.cpp include it.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/async_socket.h"

namespace socket_internal {

enum class SockState { kIdle, kConnecting, kConnected, kListening, kFailed };

// Stream data already taken from the kernel but not yet from the socket. A small receive (the
// download reads in 1024-byte blocks) fills it with one recv() so that the next receives cost no
// system call. It belongs to the connection, not to the object: a detached handle keeps it.
constexpr size_t kReadAheadSize = 64 * 1024;

struct ReadAhead {
  std::unique_ptr<char[]> data = std::make_unique<char[]>(kReadAheadSize);
  size_t pos = 0;
  size_t len = 0;
  size_t Buffered() const { return len - pos; }
};

struct SocketThread;

}  // namespace socket_internal

// One socket as its thread sees it (the socket class holds it; declared in async_socket.h).
struct SocketEntry {
  SOCKET handle = INVALID_SOCKET;
  int fd = -1;
  // The owning thread: its never-repeating id, which any thread may compare with its own, and
  // its socket window, the one way another thread may reach it. Both are fixed at registration.
  DWORD threadId = 0;
  uintptr_t notifyHwnd = 0;
  // Cleared by a destructor running on another thread (the owning thread then closes the
  // socket) and when the socket's thread ends; notifications to a cleared owner are dropped.
  std::atomic<CAsyncSocket*> owner{nullptr};
  // False once the owning thread has ended and closed the descriptor.
  std::atomic<bool> live{true};
  socket_internal::SocketThread* thread = nullptr;
  long selected = 0;
  // Notifications that may be posted now; each is cleared when posted and set again by the
  // operation that re-enables it.
  long armed = 0;
  socket_internal::SockState state = socket_internal::SockState::kIdle;
  bool closeSent = false;
  // Readiness was reported that no armed notification could carry (for example a hang-up
  // while reading is not re-enabled): leave the descriptor out of poll until re-enabled, so the
  // thread does not spin.
  bool stalled = false;
  // An error the readiness check took off the socket (the kernel reports it only once); the
  // next receive reports it, as the application expects.
  int pendingErrno = 0;
  // Made by the first small receive; while it holds bytes the socket counts as readable
  // whatever poll() says, and a close or error behind them waits until they are read.
  std::unique_ptr<socket_internal::ReadAhead> ahead;
  size_t Buffered() const { return ahead ? ahead->Buffered() : 0; }
};

namespace socket_internal {


// The calling thread's last socket error (WSAGetLastError).
extern thread_local int t_lastError;
// Handles are numbers never given out twice.
extern std::atomic<SOCKET> g_nextHandle;

// Descriptors of live handles, process-wide, so that a detached handle can be attached to
// another object; a detached handle's unread bytes wait here for the next owner.
struct HandleRec {
  int fd = -1;
  std::unique_ptr<ReadAhead> parked;
};
extern std::mutex g_handleMutex;
std::unordered_map<SOCKET, HandleRec>& HandleTable();

// Ends a handle's life in the process-wide table and closes its descriptor.
void CloseHandleAndFd(SOCKET handle, int fd);

// Enters a socket into the calling thread's table (made on first use, ended with the thread).
std::shared_ptr<SocketEntry> Register(CAsyncSocket* owner, SOCKET handle, int fd, long lEvent, SockState state);
// Takes it out of its thread's table, with whatever notifications were deferred for it.
void Unregister(SocketEntry* e);
// The entry of `handle` in the calling thread's table, or nullptr.
SocketEntry* FindOnThisThread(SOCKET handle);

}  // namespace socket_internal

#include "platform/socket_thread.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <vector>

#include "platform/thread_queue.h"

namespace socket_internal {

thread_local int t_lastError = 0;
std::atomic<SOCKET> g_nextHandle{0x1000};
std::mutex g_handleMutex;

std::unordered_map<SOCKET, HandleRec>& HandleTable() {
  static auto* table = new std::unordered_map<SOCKET, HandleRec>;
  return *table;
}

void CloseHandleAndFd(SOCKET handle, int fd) {
  {
    std::lock_guard<std::mutex> lock(g_handleMutex);
    HandleTable().erase(handle);
  }
  if (fd >= 0) close(fd);
}

struct DeferredNote {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

// The sockets of one thread, its notification window and its deferred notifications. Only the
// owning thread touches it.
struct SocketThread : ThreadQueue::PollSource {
  uintptr_t hwnd = 0;
  std::unordered_map<SOCKET, std::shared_ptr<SocketEntry>> entries;
  std::deque<DeferredNote> deferred;
  std::vector<SocketEntry*> polled;

  SocketThread() {
    hwnd = ThreadQueue::CreateThreadWindow(
        [this](uintptr_t, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
          if (msg == WM_SOCKET_NOTIFY || msg == WM_SOCKET_DEAD) {
            if (wParam != 0 || lParam != 0) deferred.push_back(DeferredNote{msg, wParam, lParam});
            ProcessDeferred();
          }
          return 0;
        });
    ThreadQueue::AddPollSource(this);
  }
  ~SocketThread() override {
    ThreadQueue::RemovePollSource(this);
    ThreadQueue::DestroyThreadWindow(hwnd);
    // Sockets left open when their thread ends can no longer be served: close them, and leave
    // their objects (which may live on elsewhere) an entry that says so.
    for (auto& [handle, e] : entries) {
      e->owner = nullptr;
      CloseHandleAndFd(handle, e->fd);
      e->live = false;
    }
  }

  // Closes the sockets whose objects were destroyed on another thread.
  void ReleaseAbandoned() {
    for (auto it = entries.begin(); it != entries.end();) {
      if (it->second->owner.load() != nullptr) {
        ++it;
        continue;
      }
      SOCKET handle = it->first;
      CloseHandleAndFd(handle, it->second->fd);
      std::erase_if(deferred, [&](const DeferredNote& n) { return n.wParam == handle; });
      it = entries.erase(it);
    }
  }

  // Delivers the deferred notifications in order. A handler may run a message loop that comes
  // back here; each note is taken off the queue before it is delivered, so none runs twice.
  void ProcessDeferred() {
    while (!deferred.empty()) {
      DeferredNote note = deferred.front();
      deferred.pop_front();
      if (note.msg == WM_SOCKET_DEAD) {
        // The handle is gone for good: forget it and whatever else was deferred for it.
        std::erase_if(deferred, [&](const DeferredNote& n) { return n.wParam == note.wParam; });
        continue;
      }
      CAsyncSocket::DoCallBack(note.wParam, note.lParam);
    }
  }

  void Post(SocketEntry* e, long event, int error) {
    if (!(e->selected & event)) return;
    ThreadQueue::PostMessage(hwnd, WM_SOCKET_NOTIFY, e->handle, WSAMAKESELECTREPLY(event, error));
  }

  void AppendPollFds(std::vector<pollfd>& fds) override {
    polled.clear();
    ReleaseAbandoned();
    for (auto& [handle, entry] : entries) {
      SocketEntry* e = entry.get();
      if (e->stalled) continue;
      long want = e->armed & e->selected;
      // Bytes read ahead are readable now, with no descriptor to wait on. Posting here (the
      // queue does not sleep after a source posted) keeps the notification coming after every
      // receive that leaves some behind, yet only once per look at the queue.
      bool buffered = e->state == SockState::kConnected && e->Buffered() > 0;
      if (buffered && (want & FD_READ)) {
        e->armed &= ~FD_READ;
        Post(e, FD_READ, 0);
        want &= ~FD_READ;
      }
      short events = 0;
      switch (e->state) {
        case SockState::kConnecting:
          events = POLLOUT;
          break;
        case SockState::kConnected:
          if (e->closeSent) break;
          // A close is seen by peeking when the socket turns readable, so reading is watched
          // while FD_READ is enabled (or, without FD_READ, while FD_CLOSE is). Not while bytes
          // read ahead remain: the close comes after them.
          if (!buffered && ((want & FD_READ) || (!(e->selected & FD_READ) && (want & FD_CLOSE)))) events |= POLLIN;
          if (want & FD_WRITE) events |= POLLOUT;
          if (want & FD_OOB) events |= POLLPRI;
          break;
        case SockState::kListening:
          if (want & FD_ACCEPT) events |= POLLIN;
          break;
        default:
          break;
      }
      if (!events) continue;
      fds.push_back(pollfd{e->fd, events, 0});
      polled.push_back(e);
    }
  }

  void OnPollResult(const pollfd* fds, size_t count) override {
    for (size_t i = 0; i < count && i < polled.size(); ++i) {
      short re = fds[i].revents;
      if (!re) continue;
      SocketEntry* e = polled[i];
      bool posted = false;
      if (e->state == SockState::kConnecting) {
        int err = 0;
        socklen_t len = sizeof err;
        getsockopt(e->fd, SOL_SOCKET, SO_ERROR, &err, &len);
        e->state = err ? SockState::kFailed : SockState::kConnected;
        Post(e, FD_CONNECT, err ? WsaErrorFromErrno(err) : 0);
        continue;
      }
      if (e->state == SockState::kListening) {
        if (re & POLLIN) {
          e->armed &= ~FD_ACCEPT;
          Post(e, FD_ACCEPT, 0);
          posted = true;
        }
      } else if (e->state == SockState::kConnected) {
        if ((re & POLLPRI) && (e->armed & FD_OOB)) {
          e->armed &= ~FD_OOB;
          Post(e, FD_OOB, 0);
          posted = true;
        }
        if ((fds[i].events & POLLIN) && (re & (POLLIN | POLLHUP | POLLERR))) {
          char c;
          ssize_t n = recv(e->fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
          if (n > 0) {
            if ((e->armed & e->selected) & FD_READ) {
              e->armed &= ~FD_READ;
              Post(e, FD_READ, 0);
              posted = true;
            }
          } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            int err = n == 0 ? 0 : WsaErrorFromErrno(errno);
            if (n < 0) e->pendingErrno = errno;
            e->closeSent = true;
            Post(e, FD_CLOSE, err);
            posted = true;
          }
        }
        if ((re & POLLOUT) && (e->armed & FD_WRITE)) {
          e->armed &= ~FD_WRITE;
          Post(e, FD_WRITE, 0);
          posted = true;
        }
      }
      if (!posted && (re & (POLLERR | POLLHUP | POLLNVAL))) e->stalled = true;
    }
  }
};

// A plain pointer (nothing to destroy at thread exit by itself): the queue ends it at thread
// exit, before the queue itself goes, since the socket state lives on the queue.
thread_local SocketThread* t_sockets = nullptr;

SocketThread& Sockets() {
  if (!t_sockets) {
    t_sockets = new SocketThread;
    ThreadQueue::AtThreadExit([] {
      delete t_sockets;
      t_sockets = nullptr;
    });
  }
  return *t_sockets;
}

std::shared_ptr<SocketEntry> Register(CAsyncSocket* owner, SOCKET handle, int fd, long lEvent, SockState state) {
  SocketThread& st = Sockets();
  auto entry = std::make_shared<SocketEntry>();
  entry->handle = handle;
  entry->fd = fd;
  entry->threadId = ThreadQueue::GetCurrentThreadId();
  entry->notifyHwnd = st.hwnd;
  entry->owner = owner;
  entry->thread = &st;
  entry->selected = lEvent;
  entry->armed = FD_ALL_EVENTS;
  entry->state = state;
  st.entries[handle] = entry;
  return entry;
}

void Unregister(SocketEntry* e) {
  SocketThread* st = e->thread;
  SOCKET handle = e->handle;
  std::erase_if(st->deferred, [&](const DeferredNote& n) { return n.wParam == handle; });
  st->entries.erase(handle);
}

SocketEntry* FindOnThisThread(SOCKET handle) {
  if (!t_sockets) return nullptr;
  auto it = t_sockets->entries.find(handle);
  return it == t_sockets->entries.end() ? nullptr : it->second.get();
}

}  // namespace socket_internal

using namespace socket_internal;

uintptr_t SocketNotifyWindow() { return Sockets().hwnd; }

void DeferSocketNotification(UINT msg, WPARAM wParam, LPARAM lParam) {
  Sockets().deferred.push_back(DeferredNote{msg, wParam, lParam});
}


#include "platform/thread_queue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace ThreadQueue {
namespace {

using Clock = std::chrono::steady_clock;

struct Timer {
  uintptr_t hwnd;
  UINT_PTR id;
  UINT periodMs;
  Clock::time_point due;
  // Set once the timer's coming due has woken WaitMessage, so that a due timer nobody
  // retrieves does not wake the thread again and again.
  bool woke;
};

struct WindowRec {
  WindowProcFn proc;
};

struct Queue {
  DWORD threadId = 0;
  int wakeFd = -1;

  // Shared with posting threads.
  std::mutex mutex;
  std::deque<MSG> posted;
  bool newArrival = false;

  // Touched only by the owning thread.
  std::vector<Timer> timers;
  std::unordered_map<uintptr_t, std::unique_ptr<WindowRec>> windows;
  std::vector<PollSource*> sources;
  std::function<BOOL(long)> idleHook;
  UINT_PTR nextThreadTimerId = 0x7FFF0000;
  std::vector<pollfd> pollScratch;
  std::vector<size_t> sourceSpans;
  std::vector<std::function<void()>> exitHooks;

  Queue() { wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }
  ~Queue() {
    if (wakeFd >= 0) close(wakeFd);
  }
};

// Which queue a thread id or a window belongs to, for posting from other threads.
std::mutex g_registryMutex;
std::unordered_map<DWORD, std::weak_ptr<Queue>>& ThreadRegistry() {
  static auto* map = new std::unordered_map<DWORD, std::weak_ptr<Queue>>;
  return *map;
}
std::unordered_map<uintptr_t, std::weak_ptr<Queue>>& WindowRegistry() {
  static auto* map = new std::unordered_map<uintptr_t, std::weak_ptr<Queue>>;
  return *map;
}

std::atomic<DWORD> g_nextThreadId{1};

// Thread window handles are numbered, never addresses: a handle kept after its window is gone
// (a message still in flight, a stale member) must never name a newer window whose record
// happened to land on the same address. They step by four from an odd base, so they never equal
// the window layer's handles (multiples of four), 0 or HWND_THREAD_ONLY.
std::atomic<uintptr_t> g_nextThreadWindow{0x1001};
thread_local DWORD t_threadId = 0;

// The calling thread's queue; made on first use and unregistered when the thread ends.
struct QueueHolder {
  std::shared_ptr<Queue> queue;
  bool gone = false;
  ~QueueHolder() {
    if (queue) {
      // State built on the queue goes first, while the queue still works.
      while (!queue->exitHooks.empty()) {
        auto hook = std::move(queue->exitHooks.back());
        queue->exitHooks.pop_back();
        hook();
      }
    }
    gone = true;
    if (!queue) return;
    std::lock_guard<std::mutex> lock(g_registryMutex);
    ThreadRegistry().erase(queue->threadId);
    for (auto& [hwnd, rec] : queue->windows) WindowRegistry().erase(hwnd);
  }
};
thread_local QueueHolder t_holder;

Queue& Current() {
  if (!t_holder.queue) {
    // Thread-exit clean-up of another module that runs after the queue has gone must not
    // make a new one; it gets a throw-away queue instead.
    if (t_holder.gone) {
      thread_local Queue t_late;
      return t_late;
    }
    auto queue = std::make_shared<Queue>();
    queue->threadId = GetCurrentThreadId();
    std::lock_guard<std::mutex> lock(g_registryMutex);
    ThreadRegistry()[queue->threadId] = queue;
    t_holder.queue = std::move(queue);
  }
  return *t_holder.queue;
}

DWORD NowMs() {
  return static_cast<DWORD>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

bool Matches(const MSG& msg, uintptr_t hwnd, UINT nMin, UINT nMax) {
  if (hwnd == HWND_THREAD_ONLY) {
    if (msg.hwnd != 0) return false;
  } else if (hwnd != 0 && msg.hwnd != hwnd) {
    return false;
  }
  if (nMin == 0 && nMax == 0) return true;
  return msg.message >= nMin && msg.message <= nMax;
}

void Enqueue(Queue& q, const MSG& msg) {
  bool otherThread = t_threadId != q.threadId;
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    q.posted.push_back(msg);
    q.newArrival = true;
  }
  // The owner only sleeps in poll(); a post from its own thread needs no wake-up.
  if (otherThread) {
    uint64_t one = 1;
    ssize_t n = write(q.wakeFd, &one, sizeof one);
    (void)n;  // The counter cannot overflow in practice; a full counter still wakes the reader.
  }
}

// Polls the wake descriptor and the thread's poll sources, waiting at most timeoutMs
// (-1: until something happens), then lets the sources post what became ready.
void PollOnce(Queue& q, int timeoutMs) {
  auto& fds = q.pollScratch;
  fds.clear();
  q.sourceSpans.clear();
  fds.push_back(pollfd{q.wakeFd, POLLIN, 0});
  for (PollSource* source : q.sources) {
    source->AppendPollFds(fds);
    q.sourceSpans.push_back(fds.size());
  }
  if (fds.size() == 1 && timeoutMs == 0) return;
  {
    // A source may post while adding its descriptors (readiness it knows without poll): then
    // this look must not sleep, or that message would wait for an unrelated wake-up.
    std::lock_guard<std::mutex> lock(q.mutex);
    if (q.newArrival) timeoutMs = 0;
  }
  int n;
  do {
    n = poll(fds.data(), fds.size(), timeoutMs);
  } while (n < 0 && errno == EINTR && timeoutMs != 0);
  if (n <= 0) return;
  if (fds[0].revents & POLLIN) {
    uint64_t count;
    ssize_t r = read(q.wakeFd, &count, sizeof count);
    (void)r;
  }
  // Sources are called with their own slice; copy the list since a source never removes
  // itself here, but stay safe against one that does.
  std::vector<PollSource*> sources = q.sources;
  size_t begin = 1;
  for (size_t i = 0; i < sources.size() && i < q.sourceSpans.size(); ++i) {
    size_t end = q.sourceSpans[i];
    bool any = false;
    for (size_t k = begin; k < end; ++k) any = any || fds[k].revents != 0;
    if (any) sources[i]->OnPollResult(&fds[begin], end - begin);
    begin = end;
  }
}

BOOL PeekImpl(Queue& q, MSG* pMsg, uintptr_t hwnd, UINT nMin, UINT nMax, UINT nRemove) {
  if (!q.sources.empty()) PollOnce(q, 0);
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    q.newArrival = false;
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
      if (!Matches(*it, hwnd, nMin, nMax)) continue;
      if (pMsg) *pMsg = *it;
      if (nRemove & PM_REMOVE) q.posted.erase(it);
      return TRUE;
    }
  }
  auto now = Clock::now();
  for (Timer& t : q.timers) {
    if (t.due > now) continue;
    MSG msg{t.hwnd, WM_TIMER, t.id, 0, NowMs()};
    if (!Matches(msg, hwnd, nMin, nMax)) continue;
    if (pMsg) *pMsg = msg;
    if (nRemove & PM_REMOVE) {
      t.due = now + std::chrono::milliseconds(t.periodMs);
      t.woke = false;
    }
    return TRUE;
  }
  return FALSE;
}

}  // namespace

int PollTimeoutMs(std::chrono::steady_clock::duration untilDue) {
  if (untilDue <= std::chrono::steady_clock::duration::zero()) return 0;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(untilDue).count();
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

DWORD GetCurrentThreadId() {
  if (t_threadId == 0) t_threadId = g_nextThreadId.fetch_add(1);
  return t_threadId;
}

BOOL PeekMessage(MSG* pMsg, uintptr_t hwnd, UINT nMin, UINT nMax, UINT nRemove) {
  return PeekImpl(Current(), pMsg, hwnd, nMin, nMax, nRemove);
}

BOOL WaitMessage() {
  Queue& q = Current();
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(q.mutex);
      if (q.newArrival) {
        q.newArrival = false;
        return TRUE;
      }
    }
    auto now = Clock::now();
    int timeoutMs = -1;
    for (Timer& t : q.timers) {
      if (t.woke) continue;
      if (t.due <= now) {
        t.woke = true;
        return TRUE;
      }
      int left = PollTimeoutMs(t.due - now);
      if (timeoutMs < 0 || left < timeoutMs) timeoutMs = left;
    }
    PollOnce(q, timeoutMs);
  }
}

BOOL GetMessage(MSG* pMsg, uintptr_t hwnd, UINT nMin, UINT nMax) {
  Queue& q = Current();
  while (!PeekImpl(q, pMsg, hwnd, nMin, nMax, PM_REMOVE)) WaitMessage();
  return pMsg->message != WM_QUIT;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessage(const MSG* pMsg) {
  if (!pMsg || pMsg->hwnd == 0) return 0;
  Queue& q = Current();
  auto it = q.windows.find(pMsg->hwnd);
  if (it == q.windows.end()) return 0;
  // Copy the procedure: it may destroy its own window while it runs.
  WindowProcFn proc = it->second->proc;
  return proc(pMsg->hwnd, pMsg->message, pMsg->wParam, pMsg->lParam);
}

BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<Queue> q;
  {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    auto it = ThreadRegistry().find(threadId);
    if (it != ThreadRegistry().end()) q = it->second.lock();
  }
  if (!q) return FALSE;
  Enqueue(*q, MSG{0, msg, wParam, lParam, NowMs()});
  return TRUE;
}

BOOL PostMessage(uintptr_t hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<Queue> q;
  {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    auto it = WindowRegistry().find(hwnd);
    if (it != WindowRegistry().end()) q = it->second.lock();
  }
  if (!q) return FALSE;
  Enqueue(*q, MSG{hwnd, msg, wParam, lParam, NowMs()});
  return TRUE;
}

void PostQuitMessage(int nExitCode) {
  Enqueue(Current(), MSG{0, WM_QUIT, static_cast<WPARAM>(nExitCode), 0, NowMs()});
}

UINT_PTR SetTimer(uintptr_t hwnd, UINT_PTR id, UINT elapseMs) {
  Queue& q = Current();
  if (hwnd != 0 && q.windows.find(hwnd) == q.windows.end()) return 0;
  if (hwnd == 0 && id == 0) id = q.nextThreadTimerId++;
  auto due = Clock::now() + std::chrono::milliseconds(elapseMs);
  for (Timer& t : q.timers) {
    if (t.hwnd == hwnd && t.id == id) {
      t.periodMs = elapseMs;
      t.due = due;
      t.woke = false;
      return id;
    }
  }
  q.timers.push_back(Timer{hwnd, id, elapseMs, due, false});
  return id;
}

BOOL KillTimer(uintptr_t hwnd, UINT_PTR id) {
  Queue& q = Current();
  auto it = std::find_if(q.timers.begin(), q.timers.end(),
                         [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == q.timers.end()) return FALSE;
  q.timers.erase(it);
  // A WM_TIMER already posted for it stays, as on the platform the system was written for;
  // timers here are never posted, so nothing is left behind.
  return TRUE;
}

uintptr_t CreateThreadWindow(WindowProcFn proc) {
  Queue& q = Current();
  auto rec = std::make_unique<WindowRec>(WindowRec{std::move(proc)});
  uintptr_t hwnd = g_nextThreadWindow.fetch_add(4);
  q.windows.emplace(hwnd, std::move(rec));
  std::lock_guard<std::mutex> lock(g_registryMutex);
  WindowRegistry()[hwnd] = t_holder.queue;
  return hwnd;
}

BOOL DestroyThreadWindow(uintptr_t hwnd) {
  if (t_holder.gone) return FALSE;
  Queue& q = Current();
  auto it = q.windows.find(hwnd);
  if (it == q.windows.end()) return FALSE;
  {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    WindowRegistry().erase(hwnd);
  }
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    std::erase_if(q.posted, [&](const MSG& m) { return m.hwnd == hwnd; });
  }
  std::erase_if(q.timers, [&](const Timer& t) { return t.hwnd == hwnd; });
  // Keep the record alive until the end of this call: the caller may be its own procedure.
  std::unique_ptr<WindowRec> rec = std::move(it->second);
  q.windows.erase(it);
  return TRUE;
}

BOOL IsThreadWindow(uintptr_t hwnd) {
  Queue& q = Current();
  return q.windows.count(hwnd) ? TRUE : FALSE;
}

void SetIdleHook(std::function<BOOL(long)> hook) { Current().idleHook = std::move(hook); }

BOOL RunIdle(long nCount) {
  Queue& q = Current();
  return q.idleHook ? q.idleHook(nCount) : FALSE;
}

void AddPollSource(PollSource* source) {
  Queue& q = Current();
  if (std::find(q.sources.begin(), q.sources.end(), source) == q.sources.end())
    q.sources.push_back(source);
}

void RemovePollSource(PollSource* source) {
  if (t_holder.gone || !t_holder.queue) return;
  std::erase(t_holder.queue->sources, source);
}

void AtThreadExit(std::function<void()> fn) { Current().exitHooks.push_back(std::move(fn)); }

}  // namespace ThreadQueue

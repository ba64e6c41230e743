// The message queue of a worker thread, in the manner the system's worker code is written in:
// a thread fetches, filters, translates and dispatches numbered messages, sleeps until one
// arrives, receives messages posted from other threads and WM_TIMER from its own timers.
// Lightweight "thread windows" give a message a procedure to be dispatched to; the socket layer
// uses one per thread for its notifications.
//
// A queue is made for a thread the first time the thread calls one of these functions and is
// gone when the thread ends. Everything but PostThreadMessage and PostMessage acts on the
// calling thread's own queue. Toolkit-free: a queue sleeps in poll() on an eventfd, together
// with the file descriptors of the thread's poll sources (its sockets).
#pragma once
#include <poll.h>

#include <chrono>
#include <functional>
#include <vector>

#include "platform/win_types.h"

namespace ThreadQueue {

// Special window filter: only messages posted to the thread itself (hwnd 0).
constexpr uintptr_t HWND_THREAD_ONLY = ~uintptr_t(0);

// Identity of the calling thread (never 0); also the address for PostThreadMessage.
DWORD GetCurrentThreadId();

// Filters as in Win32: hwnd 0 takes every message of the thread, HWND_THREAD_ONLY only those
// posted to the thread, any other value only that window's; a message range of 0..0 takes every
// message number. Posted messages come first in order, then WM_TIMER of due timers.
// GetMessage sleeps until a matching message comes and returns FALSE for WM_QUIT.
BOOL GetMessage(MSG* pMsg, uintptr_t hwnd, UINT nMin, UINT nMax);
BOOL PeekMessage(MSG* pMsg, uintptr_t hwnd, UINT nMin, UINT nMax, UINT nRemove);
// Nothing is translated on a worker thread (there is no keyboard); FALSE.
BOOL TranslateMessage(const MSG* pMsg);
// Calls the procedure of the message's thread window; 0 for thread messages and unknown windows.
LRESULT DispatchMessage(const MSG* pMsg);
// Sleeps until something new arrives: a message posted since the queue was last examined by
// GetMessage/PeekMessage, a timer that has come due, or a poll source's readiness.
BOOL WaitMessage();

// How long one sleep in poll() may last for a timer due after `untilDue`: rounded up so that the
// thread never wakes before the timer is due, 0 when it is due already, and at most INT_MAX (a
// timer further off than that, about 24.8 days, is reached in several sleeps).
int PollTimeoutMs(std::chrono::steady_clock::duration untilDue);

// Safe from any thread. FALSE when the thread has no queue (never made one, or ended).
BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
// Posts to a thread window from any thread; FALSE when the window does not exist.
BOOL PostMessage(uintptr_t hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int nExitCode);

// Timers of the calling thread, for the thread (hwnd 0) or one of its windows. Setting an
// existing id again restarts its period. For hwnd 0 an id of 0 asks for a fresh id. Returns the
// id, or 0 when hwnd is not a window of this thread. A due timer gives one WM_TIMER (wParam =
// id) when the queue is read and none is pending; its next period starts then.
UINT_PTR SetTimer(uintptr_t hwnd, UINT_PTR id, UINT elapseMs);
BOOL KillTimer(uintptr_t hwnd, UINT_PTR id);

// Thread windows: a procedure that DispatchMessage calls for messages posted to the window.
// Destroying a window drops its queued messages and its timers. A handle is never given out
// twice in a process, so a stale one only ever names no window.
using WindowProcFn = std::function<LRESULT(uintptr_t hwnd, UINT msg, WPARAM wParam, LPARAM lParam)>;
uintptr_t CreateThreadWindow(WindowProcFn proc);
BOOL DestroyThreadWindow(uintptr_t hwnd);
BOOL IsThreadWindow(uintptr_t hwnd);

// The thread's idle processing (in the manner of a thread object's OnIdle): the hook receives
// the idle count and returns TRUE when it wants more idle time. Without a hook, FALSE.
void SetIdleHook(std::function<BOOL(long)> hook);
BOOL RunIdle(long nCount);

// Something of this thread that waits on file descriptors together with the queue. Before every
// look at the queue and while the thread sleeps, the queue polls the descriptors the sources
// add and hands the results back; a source turns readiness into posted messages.
class PollSource {
 public:
  virtual ~PollSource() = default;
  // Appends the descriptors to watch now; a source that adds none is not polled.
  virtual void AppendPollFds(std::vector<pollfd>& fds) = 0;
  // Receives the same entries, in the same order, with revents filled in.
  virtual void OnPollResult(const pollfd* fds, size_t count) = 0;
};
void AddPollSource(PollSource* source);
void RemovePollSource(PollSource* source);

// Runs when the calling thread ends, newest first, while its queue still works: the place for
// per-thread state built on the queue to go away in the right order.
void AtThreadExit(std::function<void()> fn);

}  // namespace ThreadQueue

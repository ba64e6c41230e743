// Tab bookkeeping decisions of the main window, apart from the tab strip that carries them out.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/rate_limit.h"

// Index of the first home address equal to `text` with ASCII letters folded, or -1.
int FindHomeIndex(const std::vector<std::string>& homes, const std::string& text);

// What closing tab `index` does when `selected` is the selected tab (before the close).
// `newSelected` is always an index into the strip AFTER the removal:
//  - ignored close: `selected` unchanged;
//  - the selected tab closed: its left neighbour, selected - 1 (at least 0, as index >= 1);
//  - another tab closed: the same tab stays selected, so its index drops by one when the closed
//    tab lay to its left (selected > index) and stays otherwise. A strip that keeps its
//    selection across a removal already shows this; the strip may re-select it without harm.
//    A negative `selected` (nothing selected) is passed through.
struct CloseTabPlan {
  bool ignore = false;          // index <= 0 (or out of range): nothing changes
  bool changeSelection = false; // the closed tab was selected
  int newSelected = 0;          // tab to select afterwards (index in the strip after removal)
};
CloseTabPlan PlanCloseTab(int index, int selected, int tabCount);

// The tab caption for a view title: at most 16 GB18030 bytes, cut on a character boundary.
std::string TabCaptionFromTitle(const std::string& utf8Title);

// Whether a page may have one more tab, and if not, why. Windows a page asks for (a link with a
// target, window.open) and tabs the navigation rules open for a page's navigation are the same
// thing to the user and are counted together:
//  - past kMaxTabs open tabs nothing opens, whoever asks: a page cannot pile up tabs (and their
//    page processes) without end;
//  - what scripts open on their own (no click or key of the user's behind it) is at most `max`
//    within any `spanMs` milliseconds, counted over all pages;
//  - one click or key of the user's opens at most kMaxPerInput windows (the first ones) within
//    kInputSpanMs of the first: a page that opens a window per loop turn in its click handler
//    gets a few, not hundreds. (The engine keeps a click's permission for about a second.)
enum class TabVerdict { Open, TooManyTabs, ScriptedLimit, InputLimit };

class CScriptedWindowLimit {
 public:
  static constexpr unsigned kMaxWindows = 4;
  static constexpr uint64_t kSpanMs = 10000;
  static constexpr unsigned kMaxPerInput = 3;
  static constexpr int kMaxTabs = 30;
  static constexpr uint64_t kInputSpanMs = 1000;
  explicit CScriptedWindowLimit(unsigned max = kMaxWindows, uint64_t spanMs = kSpanMs)
      : m_scripted(static_cast<int>(max), static_cast<int64_t>(spanMs)) {}
  // Whether a tab asked for at `nowMs` (a steady clock) may open while `openTabs` tabs are open.
  // `userGesture`: the user's click or key is behind it; `inputSerial` names that click or key
  // (it changes with every press). A tab that may open is counted from then on.
  TabVerdict Decide(bool userGesture, uint64_t inputSerial, uint64_t nowMs, int openTabs);
  // Words for the log: why a tab was refused.
  static const char* Reason(TabVerdict verdict);

 private:
  RateLimit m_scripted;  // the scripted windows within the last span
  uint64_t m_input = 0;    // the press the last user's windows were counted for
  uint64_t m_inputMs = 0;  // when the first of them was asked for
  unsigned m_perInput = 0;
};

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

// How many windows pages may open by script alone (no click or key of the user's behind them):
// at most `max` within any `spanMs` milliseconds, counted over all pages. A window the user asked
// for always opens and is not counted, so a runaway page never costs the user a tab.
class CScriptedWindowLimit {
 public:
  static constexpr unsigned kMaxWindows = 4;
  static constexpr uint64_t kSpanMs = 10000;
  explicit CScriptedWindowLimit(unsigned max = kMaxWindows, uint64_t spanMs = kSpanMs)
      : m_scripted(static_cast<int>(max), static_cast<int64_t>(spanMs)) {}
  // Whether a window asked for at `nowMs` (a steady clock) may open; a scripted one that may is
  // counted from then on.
  bool Allow(bool userGesture, uint64_t nowMs) {
    return userGesture || m_scripted.Take(static_cast<int64_t>(nowMs));
  }

 private:
  RateLimit m_scripted;  // the scripted windows within the last span
};

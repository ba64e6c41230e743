// Tab bookkeeping rules of the main window, kept apart from the tab strip so that they can be
// checked without a display.
#include "app/tab_rules.h"

#include "platform/encoding.h"
#include "platform/text.h"

int FindHomeIndex(const std::vector<std::string>& homes, const std::string& text) {
  for (size_t i = 0; i < homes.size(); ++i) {
    if (EqualsIgnoringAsciiCase(homes[i], text)) return static_cast<int>(i);
  }
  return -1;
}

CloseTabPlan PlanCloseTab(int index, int selected, int tabCount) {
  CloseTabPlan plan;
  // Tab 0 (the portal start page) is never closed; an index past the end names no tab.
  if (index <= 0 || index >= tabCount) {
    plan.ignore = true;
    plan.newSelected = selected;
    return plan;
  }
  if (index == selected) {
    // The left neighbour takes over. It sits left of the removed tab, so its index is the same
    // after the removal; index >= 1 keeps it at 0 or above.
    plan.changeSelection = true;
    plan.newSelected = selected - 1;
    return plan;
  }
  // The same tab stays selected; removing a tab to its left moves it one place down.
  plan.newSelected = (selected > index) ? selected - 1 : selected;
  return plan;
}

std::string TabCaptionFromTitle(const std::string& utf8Title) {
  // The caption holds 16 bytes of the Chinese code page; cutting on a character boundary keeps
  // a double-byte character from being split into a stray byte.
  return CutGb18030Bytes(utf8Title, 16);
}

TabVerdict CScriptedWindowLimit::Decide(bool userGesture, uint64_t inputSerial, uint64_t nowMs, int openTabs) {
  if (openTabs >= kMaxTabs) return TabVerdict::TooManyTabs;
  if (!userGesture)
    return m_scripted.Take(static_cast<int64_t>(nowMs)) ? TabVerdict::Open : TabVerdict::ScriptedLimit;
  if (inputSerial != m_input || m_perInput == 0 || nowMs - m_inputMs > kInputSpanMs) {
    m_input = inputSerial;
    m_inputMs = nowMs;
    m_perInput = 0;
  }
  if (m_perInput >= kMaxPerInput) return TabVerdict::InputLimit;
  ++m_perInput;
  return TabVerdict::Open;
}

const char* CScriptedWindowLimit::Reason(TabVerdict verdict) {
  switch (verdict) {
    case TabVerdict::TooManyTabs:
      return "the most tabs that may be open are open";
    case TabVerdict::ScriptedLimit:
      return "pages opened as many windows on their own as they may for now";
    case TabVerdict::InputLimit:
      return "one click opened as many windows as it may";
    case TabVerdict::Open:
      break;
  }
  return "";
}

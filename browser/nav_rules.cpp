#include "browser/nav_rules.h"

#include <array>

#include "settings/settings.h"
#include "settings/messages.h"
#include "settings/control_ids.h"
#include "settings/view_kinds.h"

namespace {

constexpr std::array<std::string_view, 4> kLeftPaneWords = {"left", "login", "list.html", "lsearch"};

constexpr std::array<std::string_view, 13> kCategoryWords = {
    "chengrenhtml", "dongzuohtml", "ertonghtml", "maoxianhtml", "minjiehtml",
    "qipaihtml",    "shejihtml",   "shuangrenhtml", "tiyuhtml", "xiuxianhtml",
    "yizhihtml",    "s",           "xiaoyouxi"};

// The left-pane section links, in the order they are tried, with the section each one opens.
constexpr std::array<std::pair<std::string_view, int>, 4> kSectionFragments = {
    {{"#flash", 0}, {"#webgame", 1}, {"#local", 2}, {"#fav", 3}}};

// The toolbar's action fragments, in the order they are tried; the first one found wins.
// An entry with message 0 is the refresh action, which needs no message.
struct ToolbarAction {
  std::string_view fragment;
  UINT message;
  WPARAM wParam;
};
constexpr std::array<ToolbarAction, 6> kToolbarActions = {{
    {"#leftbar", WM_COMMAND, static_cast<WPARAM>(IDC_BTN_LEFTBAR)},  // button id, notification 0
    {"#refresh", 0, 0},
    {"#collect", WM_COLLECTGAME, 0},
    {"#comment", WM_RECOMMEND, 0},
    {"#minimize", WM_HIDEMAIN, 0},
    {"#down", WM_DOWNLOADGAME, 0},
}};

constexpr std::string_view kManageScheme = "vmrt://itemsmanage";
constexpr std::string_view kOwnScheme = "vmrt:";

// "After 0": the first occurrence lies past the first character. A match at position 0 (an
// address that is only the fragment) does not count.
bool FoundAfterZero(std::string_view u, std::string_view text) {
  size_t pos = u.find(text);
  return pos != std::string_view::npos && pos > 0;
}

bool Contains(std::string_view u, std::string_view text) { return u.find(text) != std::string_view::npos; }

bool BeginsWith(std::string_view u, std::string_view text) { return u.substr(0, text.size()) == text; }

std::string_view LastChars(std::string_view u, size_t n) { return n >= u.size() ? u : u.substr(u.size() - n); }

// The tail rule shared by content views: first address becomes home; a registration request
// with its "&&ref" suffix starts the login box's refresh timer.
void ApplyTail(NavDecision& d, std::string_view address, std::string_view u, std::string_view home,
               const NavAddresses& fixed) {
  if (home.empty()) d.setHome = std::string(address);
  if (Contains(u, fixed.regRef)) d.post = NavPost{WM_STARTLOGINTIMER, 0};
}

void DecideLeftPane(NavDecision& d, std::string_view address, std::string_view u, std::string_view home) {
  for (const auto& [fragment, section] : kSectionFragments) {
    if (FoundAfterZero(u, fragment)) {
      d.newLeftPaneSection = section;
      break;
    }
  }
  // Our own scheme has no loader: left to load, it would replace the pane with an error page. So
  // it is never let through, even when a pass word happens to appear in it.
  if (IsLeftPaneAddress(u) && !BeginsWith(u, kOwnScheme)) {
    if (home.empty()) d.setHome = std::string(address);
    return;
  }
  d.cancel = true;
  if (Contains(u, kManageScheme))
    d.post = NavPost{WM_MANAGEFAVORITES, 0};
  else
    d.openInTab = std::string(address);
}

void DecideToolbar(NavDecision& d, std::string_view u) {
  for (const ToolbarAction& action : kToolbarActions) {
    if (!FoundAfterZero(u, action.fragment)) continue;
    d.cancel = true;
    if (action.message == 0)
      d.refreshCurrent = true;
    else
      d.post = NavPost{action.message, action.wParam};
    return;
  }
}

void DecideLogin(NavDecision& d, std::string_view address, std::string_view u, const NavAddresses& fixed) {
  // The first step sends the box home without ending the table; a later step may still let the
  // original navigation through, but the go-to has already cancelled it.
  if (FoundAfterZero(u, "index.php")) {
    d.cancel = true;
    d.goTo = fixed.loginStatus;
  }
  if (u == fixed.loginStatus || u == fixed.regRef || Contains(u, fixed.logout)) return;
  d.cancel = true;
  if (u != fixed.reg && u != fixed.homeIndex) d.openInTab = std::string(address);
  // A second go-to to the same address replaces the first, so one is enough.
  d.goTo = fixed.loginStatus;
}

void DecideContent(NavDecision& d, std::string_view address, std::string_view u, std::string_view home,
                   const NavAddresses& fixed) {
  if (IsCategoryAddress(u, fixed.portalRoot)) {
    bool pageAddress = Contains(LastChars(u, 5), ".htm");
    if (!pageAddress) {
      // A category folder: show its index page in a tab.
      std::string_view base = u;
      while (!base.empty() && base.back() == '\\') base.remove_suffix(1);
      while (!base.empty() && base.back() == '/') base.remove_suffix(1);
      d.cancel = true;
      d.openInTab = std::string(base) + "/indexs.html";
      return;
    }
    if (LastChars(u, 6) != "s.html") {
      // A category page: the portal serves the client's variant of it under "…s.html".
      d.cancel = true;
      d.goTo = std::string(u.substr(0, u.size() - 5)) + "s.html";
      return;
    }
    ApplyTail(d, address, u, home, fixed);
    return;
  }
  if (u == fixed.portalRoot) {
    d.cancel = true;
    d.goTo = fixed.portalStart;
    return;
  }
  if (u == fixed.regSuccess) {
    // A view opened on this page has it as its home: going back there would ask for the same
    // page again without end, so the page is shown.
    if (AsciiLower(home) == fixed.regSuccess) {
      ApplyTail(d, address, u, home, fixed);
      return;
    }
    // Back to where the registration started. A view without a home has nowhere to return to;
    // an empty address would only load a blank page, so it just stays where it is.
    d.cancel = true;
    if (!home.empty()) d.goTo = std::string(home);
    return;
  }
  std::string_view ext = LastChars(u, 4);
  if (ext == ".swf" || ext == ".dcr") {
    d.playPageFor = std::string(address);
    NavDecision tail;
    ApplyTail(tail, address, u, home, fixed);
    d.playPageFallback.setHome = tail.setHome;
    d.playPageFallback.post = tail.post;
    return;
  }
  ApplyTail(d, address, u, home, fixed);
}

}  // namespace

NavAddresses MakeNavAddresses(std::string_view portalBase, std::string_view regServiceBase) {
  std::string p = AsciiLower(portalBase);
  NavAddresses a;
  a.loginStatus = p + "/home/loginstatus.php";
  a.reg = p + "/home/do.php?ac=0f9b3d71a4c8e2b5f6d0a3c9e7b1f4d2";
  a.regRef = a.reg + "&&ref";
  a.logout = p + "/home/cp.php?ac=common&op=logout";
  a.homeIndex = p + "/home/index.php";
  a.portalRoot = p + "/";
  a.portalStart = p + "/indexs.html";
  a.regSuccess = p + "/home/regsuccess.htm";
  a.regService = AsciiLower(regServiceBase) + "/webvmrt/webuserreg";
  return a;
}

bool IsLeftPaneAddress(std::string_view u) {
  for (std::string_view word : kLeftPaneWords)
    if (Contains(u, word)) return true;
  return false;
}

bool IsCategoryAddress(std::string_view u, std::string_view portalRoot) {
  if (!BeginsWith(u, portalRoot)) return false;
  std::string_view rest = u.substr(portalRoot.size());
  for (std::string_view word : kCategoryWords)
    if (BeginsWith(rest, word)) return true;
  return false;
}

NavDecision DecideNavigation(int kind, std::string_view address, std::string_view home,
                             const NavAddresses& fixed) {
  std::string u = AsciiLower(address);
  NavDecision d;
  switch (kind) {
    case VIEW_LEFTPANE:
      DecideLeftPane(d, address, u, home);
      break;
    case VIEW_TOOLBAR:
      DecideToolbar(d, u);
      break;
    case VIEW_LOGIN:
      DecideLogin(d, address, u, fixed);
      break;
    case VIEW_SEARCH:
      break;
    default:
      DecideContent(d, address, u, home, fixed);
      break;
  }
  return d;
}

NavDecision DecideNavigation(int kind, std::string_view address, std::string_view home) {
  return DecideNavigation(kind, address, home, MakeNavAddresses(PortalBase, RegServiceBase));
}

NavDecision ResolvePlayPage(const NavDecision& decision, std::string_view page) {
  NavDecision d;
  if (decision.playPageFor.empty()) return decision;
  if (page != decision.playPageFor) {
    d.cancel = true;
    d.goTo = std::string(page);
    return d;
  }
  d.setHome = decision.playPageFallback.setHome;
  d.post = decision.playPageFallback.post;
  return d;
}

std::optional<std::string> RegistrationReturnTarget(std::string_view completedAddress,
                                                    std::string_view home, bool& returnedOnService,
                                                    const NavAddresses& fixed) {
  if (!BeginsWith(AsciiLower(completedAddress), fixed.regService)) return std::nullopt;
  if (home.empty()) return std::nullopt;
  std::string target = std::string(home) + "gm.htm";
  if (BeginsWith(AsciiLower(target), fixed.regService)) {
    // The target completes on the service too: going there again would reload it without end.
    if (returnedOnService) return std::nullopt;
    returnedOnService = true;
  }
  return target;
}

std::optional<std::string> RegistrationReturnTarget(std::string_view completedAddress,
                                                    std::string_view home, bool& returnedOnService) {
  return RegistrationReturnTarget(completedAddress, home, returnedOnService,
                                  MakeNavAddresses(PortalBase, RegServiceBase));
}

bool CRuleNavigationStreak::Take(unsigned long inputSerial, uint64_t nowMs) {
  if (inputSerial != m_input || m_count == 0 || nowMs - m_lastMs > kQuietMs) {
    m_input = inputSerial;
    m_count = 0;
  }
  if (m_count >= kMaxInARow) return false;
  ++m_count;
  m_lastMs = nowMs;
  return true;
}

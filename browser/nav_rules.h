// The navigation rules of the browser views, as pure functions. A view asks DecideNavigation what
// to do with an address it is about to load and carries the answer out; nothing here touches a
// view, a window or a file, so every rule is tested by tables of addresses.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text.h"
#include "platform/win_types.h"

// The portal and registration-service addresses the rules recognise, built from the two base
// settings. Stored in lower case, because every rule compares them with a lower-cased address.
struct NavAddresses {
  std::string loginStatus;  // portal + "/home/loginstatus.php"
  std::string reg;          // portal + "/home/do.php?ac=…" (the registration request)
  std::string regRef;       // reg + "&&ref"
  std::string logout;       // portal + "/home/cp.php?ac=common&op=logout"
  std::string homeIndex;    // portal + "/home/index.php"
  std::string portalRoot;   // portal + "/"
  std::string portalStart;  // portal + "/indexs.html"
  std::string regSuccess;   // portal + "/home/regsuccess.htm"
  std::string regService;   // registration service + "/webvmrt/webuserreg"
};
NavAddresses MakeNavAddresses(std::string_view portalBase, std::string_view regServiceBase);

// `u` is lower-cased. True when u contains one of the words that the left pane may show itself.
bool IsLeftPaneAddress(std::string_view u);
// `u` is lower-cased. True when u begins with portalRoot followed by a category word; the single
// letter "s" is one of them, so every address under portalRoot + "s" is a category address.
bool IsCategoryAddress(std::string_view u, std::string_view portalRoot);

// A message for the main window, posted (never sent) with lParam 0.
struct NavPost {
  UINT message = 0;
  WPARAM wParam = 0;
};

// What a view does with one navigation. The caller applies the parts that are set, in this order:
//   1. playPageFor, when not empty: first resolve it with ResolvePlayPage (below) and apply the
//      decision that returns instead of this one;
//   2. newLeftPaneSection: store it in LeftPaneSection;
//   3. setHome: store it in m_strHome (the rules set it only while m_strHome is empty);
//   4. cancel: set the navigation's cancel flag to TRUE (otherwise leave the flag alone);
//   5. openInTab: call the main window's open-in-tab operation with it;
//   6. goTo: start a new navigation of this same view to it;
//   7. refreshCurrent: reload the main window's current content view, if there is one;
//   8. post: post the message to the main window.
// The posts are asynchronous and the other actions touch different objects, so this fixed order
// has the same effect as the order in which the rules name them.
struct NavDecision {
  bool cancel = false;
  std::optional<int> newLeftPaneSection;
  std::optional<std::string> setHome;
  std::optional<std::string> openInTab;
  std::optional<std::string> goTo;
  bool refreshCurrent = false;
  std::optional<NavPost> post;
  // A game file (".swf"/".dcr") that must be shown in a play page: MakePlayPage(playPageFor).
  std::string playPageFor;
  // What to do instead when no play page could be written (see ResolvePlayPage).
  struct Fallback {
    std::optional<std::string> setHome;
    std::optional<NavPost> post;
  } playPageFallback;
};

// The rule table of view kind `kind` (VIEW_*; unknown kinds use the content rules) for a
// navigation to `address`. Every test runs on the lower-cased address, so passing it lower-cased
// or not makes no difference to which rule applies. Targets that are the address itself (open it
// in a tab, take it as home, show it in a play page) keep the spelling given: local paths and
// most servers are case-sensitive here, so a lower-cased copy would name a file that does not
// exist. Targets derived from a category address are built from the lower-cased address.
// `home` is the view's m_strHome.
NavDecision DecideNavigation(int kind, std::string_view address, std::string_view home,
                             const NavAddresses& fixed);

// The same, with the addresses of the process-wide PortalBase and RegServiceBase settings.
NavDecision DecideNavigation(int kind, std::string_view address, std::string_view home);

// Turns a decision whose playPageFor is set into the final one, given page = the result of
// MakePlayPage(decision.playPageFor). A written page is shown instead of the game: cancel and go
// to it. When no page could be written MakePlayPage gives the game address back; going there
// would ask for the same page again, endlessly, so the navigation proceeds to the game itself and
// the view's ordinary tail rule applies (home while empty, login timer).
NavDecision ResolvePlayPage(const NavDecision& decision, std::string_view page);

// The step after a document completes: when the completed address is on the registration
// service, the view goes to its home address followed by "gm.htm". Nothing happens when the view
// has no home yet. When that address is itself on the service (a window opened on the service
// has the service as its home), the view goes there once: `returnedOnService` is the view's own
// flag, set here when it is sent to such an address, and while it is set neither that page nor
// any later page of the service moves the view again.
std::optional<std::string> RegistrationReturnTarget(std::string_view completedAddress,
                                                    std::string_view home, bool& returnedOnService,
                                                    const NavAddresses& fixed);
std::optional<std::string> RegistrationReturnTarget(std::string_view completedAddress,
                                                    std::string_view home, bool& returnedOnService);

// How many times in a row the rules may send one view elsewhere (a go-to, the registration
// step) without the user's input in between. A server or a page that sends the view back where
// the rules sent it from would otherwise go round for ever; past the bound, the rules let the
// navigation through as a browser would (or leave the page shown) and say so in the log. A
// press of the user's in the view, or a quiet while since the last rule-made navigation, starts
// a new row.
class CRuleNavigationStreak {
 public:
  static constexpr int kMaxInARow = 5;
  static constexpr uint64_t kQuietMs = 10000;
  // Whether the rules may start one more navigation of the view at `nowMs` (a steady clock);
  // `inputSerial` is the serial of the user's last press in the view. Counted when true.
  bool Take(unsigned long inputSerial, uint64_t nowMs);

 private:
  unsigned long m_input = 0;
  uint64_t m_lastMs = 0;
  int m_count = 0;
};

// The one browser view class of the system: every surface of the main window is one, told
// apart by its kind, which selects the navigation rules it runs.
#pragma once
#include <optional>
#include <string>
#include <utility>

#include "browser/nav_rules.h"
#include "browser/view_owner.h"
#include "settings/messages.h"
#include "settings/view_kinds.h"
#include "platform/html_view.h"

class CHtmlViewEx : public CHtmlView {
 public:
  CHtmlViewEx();
  ~CHtmlViewEx() override;

  std::string m_strHome;   // first address given or navigated to; set once while empty
  std::string m_strTitle;  // last non-empty document title
  int m_nKind = VIEW_TAB;
  // The window that owns the view, told what the view's pages and the rules decided (see
  // CViewOwner); without one the view acts alone (nothing is opened, posted or refreshed).
  CViewOwner* m_pOwner = nullptr;

  // Enter and Escape stay in the view (never the main dialog's OK/Cancel), except in the
  // search box.
  BOOL PreTranslateMessage(MSG* pMsg) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  // The rule table of the view's kind: the view does its own part (cancel, home, go to) and
  // reports the rest to its owner (a play page, a tab, a refresh, an action).
  void OnBeforeNavigate2(const std::string& url, BOOL* pbCancel) override;
  // A navigation to a game file on the web is shown in a play page only when it is the top
  // document's: it is let through, and its answer, when the engine says it is the top
  // document's, is replaced by the play page. A frame's game file never
  // replaces the page.
  // A navigation the user asked for (a click) has its play page written at once, reported ahead
  // (ViewReport::playPageAhead), so that its game loads while the answer is on its way; the answer
  // then shows it (the top document's) or drops it (a frame's).
  bool TakesMainFrameResponse(const std::string& url) override;
  void OnMainFrameResponseTaken(const std::string& url) override;
  void OnFrameResponse(const std::string& url) override;
  // A new window becomes a content tab whose view shares this view's web process, as the owner
  // allows. A window for a game file on the web is not made: the game's play page opens in a
  // tab of its own (ViewReport::openInTab), as a game from the left pane does.
  CHtmlView* OnNewWindow2(const std::string& url, bool userGesture) override;
  // Reads the document title; a non-empty one becomes m_strTitle and is reported.
  void OnTitleChange(const std::string& title) override;
  // The registration-service step, and the start-up readiness signal: once each of the six
  // fixed views has finished its first document, the file named by the environment variable
  // VELMORANT_READY_FILE (if set) is created.
  void OnDocumentComplete(const std::string& url) override;
  void OnNavigateComplete2(const std::string& url) override;
  // The host decides what a surface shows when the portal cannot be reached.
  std::string OnPageUnavailable(const std::string& url, int status) override;
  std::string OnDownloadOffered(const std::string& url, const std::string& suggestedName, bool userAsked) override;

  // Whether the view has shown a document (its page or an error page) since it was made.
  bool HasShownADocument() const { return m_bShownDocument; }

  // Forgets which fixed views have finished their first document (for tests that start again).
  static void ResetReadiness();
  // The fixed views (one bit per kind) that have finished their first document so far.
  static unsigned FirstDocumentsSeen();

  // A play page made ready ahead (player/prepared_play_page.h): loads two blank start documents
  // and then, at the address of `pagePath` (the play page file written next), a document in which the
  // player has started. PreparedPlayPage names that page until the view shows it or its web
  // process ends ("" then); IsPreparedFor says whether the prepared document is there for
  // `pagePath`. The user's Back to the first start document is cancelled and reported to the owner
  // (ViewReport::backBeforeStart).
  void PreparePlayPage(const std::string& pagePath);
  const std::string& PreparedPlayPage() const { return m_strPreparedPage; }
  bool IsPreparedFor(const std::string& pagePath) const {
    return m_prepareStep == PrepareStep::Ready && m_strPreparedPage == pagePath;
  }
  // Shows the play page `page` for `game` in the view: in the prepared document when the view
  // was prepared for exactly that page, else loaded as a page of its own.
  void ShowPlayPage(const PlayPage& page, const std::string& game);
  void OnWebProcessEnded() override;

  // Gives the view what the pages of its kind need (game player, the left pane's XML object and
  // file access), once. The owner calls it right after setting the kind, before the first page;
  // the first navigation decision calls it too, for views whose kind was set otherwise.
  void PreparePageSupport();

 protected:
  void PostNcDestroy() override;

 private:
  bool m_bPageSupport = false;
  bool m_bShownDocument = false;
  // The registration-service step has sent this view to an address on the service itself.
  bool m_bReturnedOnService = false;
  // The navigations the rules started for this view in a row (see CRuleNavigationStreak);
  // TakeRuleNavigation counts one more, false past the bound.
  CRuleNavigationStreak m_ruleNavigations;
  bool TakeRuleNavigation();
  // The play-page decision of the last navigation to a game file on the web, waiting for the
  // answer that tells whether the top document or a frame navigated, and its page when it was
  // written ahead.
  struct AwaitedGame {
    std::string address;
    NavDecision decision;
    std::optional<PlayPage> pageAhead;
  };
  std::optional<AwaitedGame> m_awaitedGame;
  // The awaited game is not the top document's (or no longer matters): a page written ahead for
  // it is reported dropped.
  void ForgetAwaitedGame();
  std::string m_strPreparedPage;
  // A prepared view loads its two start documents, then the prepared one, and is then ready.
  enum class PrepareStep { None, Start, Second, Page, Ready };
  PrepareStep m_prepareStep = PrepareStep::None;
  // The address of the first start document, once shown: the history entry Back goes to from
  // the play page.
  std::string m_strStartUri;
  // Carries out the rules' decision `d` for a navigation to `url` (see NavDecision); `written`:
  // its play page, when it was written ahead.
  void ApplyDecision(const std::string& url, NavDecision d, BOOL* pbCancel,
                     std::optional<PlayPage> written = std::nullopt);
  void ReportToOwner(ViewReport report);
};

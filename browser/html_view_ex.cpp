#include "browser/html_view_ex.h"

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "settings/settings.h"
#include "browser/nav_rules.h"
#include "player/game_schemes.h"
#include "player/page_scripts.h"
#include "player/play_page.h"
#include "player/prepared_play_page.h"
#include "platform/desktop.h"
#include "res/page_scripts.h"
#include "settings/view_kinds.h"
#include "platform/text.h"

namespace {

// A game file on the web (its navigation may be a frame's; a local one is always the pane's or
// the user's own).
bool IsWebGameAddress(const std::string& url) {
  return EqualsIgnoringAsciiCase(std::string_view(url).substr(0, 7), "http://") ||
         EqualsIgnoringAsciiCase(std::string_view(url).substr(0, 8), "https://");
}

// The six fixed views that have shown their first document (bit = kind).
unsigned g_nFirstLoads = 0;
constexpr unsigned kAllFixedViews = (1u << (VIEW_TOPRIGHT + 1)) - 1;

// The fixed surfaces by kind, as the start-up trace names them.
std::string SurfaceName(int kind) {
  static const char* const kNames[] = {"left pane", "toolbar", "home view", "login box", "search box", "top right strip"};
  return kind >= 0 && kind <= VIEW_TOPRIGHT ? kNames[kind] : "view";
}

// Scripts and benchmarks wait for a start-up to settle by watching a file: it appears once every
// fixed surface has finished its first document, whether that was its page or an error page.
void NoteFirstDocument(int kind) {
  if (kind < 0 || kind > VIEW_TOPRIGHT || (g_nFirstLoads & (1u << kind))) return;
  g_nFirstLoads |= 1u << kind;
  TraceStartup(SurfaceName(kind) + " loaded");
  if (g_nFirstLoads != kAllFixedViews) return;
  TraceStartup("six surfaces loaded");
  if (const char* file = std::getenv("VELMORANT_READY_FILE"); file && *file) std::ofstream(file) << "ready\n";
}

}  // namespace

CHtmlViewEx::CHtmlViewEx() = default;
CHtmlViewEx::~CHtmlViewEx() { GameSchemeForgetView(*this); }

void CHtmlViewEx::ResetReadiness() { g_nFirstLoads = 0; }

unsigned CHtmlViewEx::FirstDocumentsSeen() { return g_nFirstLoads; }

void CHtmlViewEx::PostNcDestroy() { delete this; }

void CHtmlViewEx::PreparePageSupport() {
  if (m_bPageSupport) return;
  m_bPageSupport = true;
  if (m_nKind == VIEW_LEFTPANE) {
    // The left pane's script reads the list files beside its page; no other view may read local
    // files, because any page shown there could then read any file.
    SetFileAccessFromFileUrls(true);
    // The pane's script reads its lists through the XML document object it was written for.
    if (const char* shim = EmbeddedPageScript("activex_xml.js")) AddUserScript(shim);
  } else if (m_nKind == VIEW_HOME || m_nKind < 0 || m_nKind > VIEW_TOPRIGHT) {
    // The content area is where play pages are shown. The chrome surfaces share one web process
    // and load small pages; the player (half a megabyte of script in every frame) stays out.
    GamePlayerAddTo(*this);
  }
}

void CHtmlViewEx::OnBeforeNavigate2(const std::string& url, BOOL* pbCancel) {
  // The kind is set right after creation and before the first navigation, so this is the first
  // moment the view knows what its pages need.
  PreparePageSupport();
  // A prepared view's blank start documents are its own loads, for no rule to see. Going back to
  // the first is going back past the play page: the owner shows what the view was put in front of.
  if (m_prepareStep == PrepareStep::Start || m_prepareStep == PrepareStep::Second) return;
  if (!m_strStartUri.empty() && url == m_strStartUri) {
    *pbCancel = TRUE;
    if (IsHistoryNavigation()) {
      ViewReport report;
      report.backBeforeStart = true;
      ReportToOwner(std::move(report));
    }
    return;
  }
  NavDecision d = DecideNavigation(m_nKind, url, m_strHome);
  if (!d.playPageFor.empty() && m_nKind != VIEW_LEFTPANE && IsWebGameAddress(url) && !IsOwnNavigation()) {
    // The engine does not say which frame navigates: the answer will. The left pane's frames
    // are the exception, whose links are the pane's own.
    ForgetAwaitedGame();
    m_awaitedGame = AwaitedGame{url, std::move(d), std::nullopt};
    // A click is nearly always the top document's: its page is written now, and its game loads
    // out of sight while the answer comes. A frame's own loads (never the user's) are not.
    if (!IsUserNavigation()) return;
    m_awaitedGame->pageAhead = MakePlayPage(m_awaitedGame->decision.playPageFor);
    if (!m_awaitedGame->pageAhead) return;
    ViewReport report;
    report.game = m_awaitedGame->decision.playPageFor;
    report.playPage = m_awaitedGame->pageAhead;
    report.playPageAhead = true;
    ReportToOwner(std::move(report));
    return;
  }
  ApplyDecision(url, std::move(d), pbCancel);
}

bool CHtmlViewEx::TakesMainFrameResponse(const std::string& url) {
  if (!m_awaitedGame) return false;
  // The top document went elsewhere (or was sent on by its server to another game file).
  if (url != m_awaitedGame->address && !IsGameFileAddress(url)) {
    ForgetAwaitedGame();
    return false;
  }
  return true;
}

void CHtmlViewEx::OnMainFrameResponseTaken(const std::string& url) {
  if (!m_awaitedGame) return;
  AwaitedGame game = std::move(*m_awaitedGame);
  m_awaitedGame.reset();
  BOOL cancel = FALSE;
  ApplyDecision(game.address, std::move(game.decision), &cancel, std::move(game.pageAhead));
}

void CHtmlViewEx::OnFrameResponse(const std::string& url) {
  if (m_awaitedGame && url == m_awaitedGame->address) ForgetAwaitedGame();
}

void CHtmlViewEx::ForgetAwaitedGame() {
  if (!m_awaitedGame) return;
  bool ahead = m_awaitedGame->pageAhead.has_value();
  m_awaitedGame.reset();
  if (!ahead) return;
  ViewReport report;
  report.playPageDropped = true;
  ReportToOwner(std::move(report));
}

void CHtmlViewEx::ReportToOwner(ViewReport report) {
  if (m_pOwner) m_pOwner->Report(this, std::move(report));
}

void CHtmlViewEx::ApplyDecision(const std::string& url, NavDecision d, BOOL* pbCancel, std::optional<PlayPage> written) {
  if (d.goTo && !TakeRuleNavigation()) {
    // The rules have sent this view elsewhere too often in a row: the page asked for is shown
    // as a browser would show it, which ends a loop with a server or page that sends it back.
    LogMessage("the rules sent a view elsewhere " + std::to_string(CRuleNavigationStreak::kMaxInARow) +
               " times in a row without the user; " + url + " is shown as it is");
    d.cancel = false;
    d.goTo.reset();
    d.openInTab.reset();
  }
  ViewReport report;
  if (!d.playPageFor.empty()) {
    // A play page has no title: its tab is captioned with the game's file name.
    m_strTitle = PlayPageCaption(d.playPageFor);
    report.titleChanged = !m_strTitle.empty();
    std::optional<PlayPage> page = written ? std::move(written) : MakePlayPage(d.playPageFor);
    if (page) {
      // The owner shows the page once this handler has returned.
      *pbCancel = TRUE;
      report.game = d.playPageFor;
      report.playPage = std::move(page);
      ReportToOwner(std::move(report));
      return;
    }
    d = ResolvePlayPage(d, d.playPageFor);
  }

  if (d.newLeftPaneSection) LeftPaneSection = *d.newLeftPaneSection;
  if (d.setHome && m_strHome.empty()) m_strHome = *d.setHome;
  if (d.cancel) *pbCancel = TRUE;
  if (d.goTo) Navigate(*d.goTo);
  report.openInTab = std::move(d.openInTab);
  report.userGesture = IsUserNavigation();
  report.refreshCurrent = d.refreshCurrent;
  report.post = d.post;
  if (report.openInTab || report.refreshCurrent || report.post || report.titleChanged) ReportToOwner(std::move(report));
}

void CHtmlViewEx::PreparePlayPage(const std::string& pagePath) {
  // A view for play pages has the player already (PreparePageSupport of a content view).
  PreparePageSupport();
  m_strPreparedPage = pagePath;
  m_prepareStep = PrepareStep::Start;
  PreparedPlayStartLoad(*this, false);
}

void CHtmlViewEx::ShowPlayPage(const PlayPage& page, const std::string& game) {
  GameSchemeSetGameOfView(*this, game);
  bool prepared = !m_strPreparedPage.empty() && m_strPreparedPage == page.path;
  m_strPreparedPage.clear();
  m_prepareStep = PrepareStep::None;
  if (prepared && PreparedPlayPageShow(*this, page.text, page.path)) return;
  LoadHtml(page.text, page.path);
}

void CHtmlViewEx::OnWebProcessEnded() {
  // The started player went with the process: the view is no longer prepared for anything.
  m_strPreparedPage.clear();
  m_prepareStep = PrepareStep::None;
}

CHtmlView* CHtmlViewEx::OnNewWindow2(const std::string& url, bool userGesture) {
  // A new window has no frames yet, so a game file it is to load is its top document for certain:
  // the tab opened for it loads the address itself, and the play page is made at once, without
  // the file's headers asked for first.
  if (IsWebGameAddress(url) && !DecideNavigation(VIEW_TAB, url, "").playPageFor.empty()) {
    ViewReport report;
    report.openInTab = url;
    report.userGesture = userGesture;
    ReportToOwner(std::move(report));
    return nullptr;
  }
  // An empty address selects a tab that has no home yet, or makes a new one; the engine then
  // loads the page's request into it, and that first address becomes the tab's home by the
  // content rules of the new tab, never by the rules of this view.
  CHtmlViewEx* tab = m_pOwner ? m_pOwner->NewWindowView(this, userGesture) : nullptr;
  // Whatever opened it, the tab gets the content tab's page support before anything loads: a
  // window the opener writes itself never passes a navigation rule.
  if (tab) tab->PreparePageSupport();
  return tab;
}

void CHtmlViewEx::OnTitleChange(const std::string& title) {
  // The engine reports "" when a new document commits, before its title is parsed; the document
  // has no title then, so there is nothing to read and nothing to report.
  if (title.empty()) return;
  // Otherwise the title is read from the document itself, when it is an HTML document. The read
  // waits for the page in a nested loop, in which this view may be closed and deleted.
  std::weak_ptr<void> life = LifeToken();
  std::string documentTitle = GetHtmlDocumentTitle();
  if (life.expired() || documentTitle.empty()) return;
  m_strTitle = documentTitle;
  ViewReport report;
  report.titleChanged = true;
  ReportToOwner(std::move(report));
}

void CHtmlViewEx::OnNavigateComplete2(const std::string& url) {
  if (!m_bShownDocument && m_nKind >= 0 && m_nKind <= VIEW_TOPRIGHT)
    TraceStartup(SurfaceName(m_nKind) + " committed");
  if (m_prepareStep == PrepareStep::Page) TraceStartup("prepared play document committed");
  m_bShownDocument = true;
  // The top document is another one now: a game's navigation it was waiting for has ended, and
  // with it the frames it could have been of.
  ForgetAwaitedGame();
  if (m_prepareStep == PrepareStep::Start) m_strStartUri = url;
  if (m_prepareStep == PrepareStep::Page) m_prepareStep = PrepareStep::Ready;
}

void CHtmlViewEx::OnDocumentComplete(const std::string& url) {
  m_bShownDocument = true;
  if ((m_prepareStep == PrepareStep::Start && url == m_strStartUri) || m_prepareStep == PrepareStep::Second) {
    // A start document is in the history: the next document comes after it, once the engine is
    // done telling of this load (a load asked meanwhile would take its place).
    m_prepareStep = m_prepareStep == PrepareStep::Start ? PrepareStep::Second : PrepareStep::Page;
    PostMessage(WM_LOADPREPAREDPAGE);
  }
  if (m_prepareStep == PrepareStep::Ready) TraceStartup("prepared play document loaded");
  NoteFirstDocument(m_nKind);
  if (!ShowsPageInPlaceOfError()) {
    ViewReport report;
    report.documentShown = url;
    ReportToOwner(std::move(report));
  }
  std::optional<std::string> target = RegistrationReturnTarget(url, m_strHome, m_bReturnedOnService);
  if (!target) return;
  if (!TakeRuleNavigation()) {
    LogMessage("the rules sent a view elsewhere " + std::to_string(CRuleNavigationStreak::kMaxInARow) +
               " times in a row without the user; " + url + " stays shown");
    return;
  }
  Navigate(*target);
}

bool CHtmlViewEx::TakeRuleNavigation() {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return m_ruleNavigations.Take(LastInputSerial(),
                                static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
}

std::string CHtmlViewEx::OnDownloadOffered(const std::string& url, const std::string& suggestedName, bool userAsked) {
  return m_pOwner ? m_pOwner->SavePathForDownload(this, url, suggestedName, userAsked) : std::string();
}

std::string CHtmlViewEx::OnPageUnavailable(const std::string& url, int status) {
  // The game's server did not answer: there is no game to show.
  if (m_awaitedGame && url == m_awaitedGame->address) ForgetAwaitedGame();
  return m_pOwner ? m_pOwner->PageInPlaceOfUnavailable(this, url, status) : std::string();
}

LRESULT CHtmlViewEx::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_LOADPREPAREDPAGE) {
    if (m_prepareStep == PrepareStep::Second) PreparedPlayStartLoad(*this, true);
    if (m_prepareStep == PrepareStep::Page) PreparedPlayPageLoad(*this, m_strPreparedPage);
    return 0;
  }
  return CHtmlView::WindowProc(msg, wParam, lParam);
}

BOOL CHtmlViewEx::PreTranslateMessage(MSG* pMsg) {
  // Enter and Escape belong to the page (a form, a game); they must never go on to the main
  // dialog, where they would mean OK and Cancel. The page has already had the key when this
  // runs, so keeping it here is all that is left to do. The search box keeps the standard
  // handling: its keys go on to the parents like those of any other window.
  if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE) &&
      m_nKind != VIEW_SEARCH)
    return TRUE;
  return FALSE;
}

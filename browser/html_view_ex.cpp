#include "browser/html_view_ex.h"

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "settings/settings.h"
#include "browser/nav_rules.h"
#include "browser/view_host.h"
#include "browser/play_page.h"
#include "platform/desktop.h"
#include "settings/view_kinds.h"
#include "platform/text.h"

namespace {

// A game file on the web (its navigation may be a frame's; a local one is always the pane's or
// the user's own).
bool IsWebGameAddress(const std::string& url) {
  return EqualsIgnoringAsciiCase(std::string_view(url).substr(0, 7), "http://") ||
         EqualsIgnoringAsciiCase(std::string_view(url).substr(0, 8), "https://");
}

CViewHost* g_pViewHost = nullptr;

// The six fixed views that have shown their first document (bit = kind).
unsigned g_nFirstLoads = 0;
constexpr unsigned kAllFixedViews = (1u << (VIEW_TOPRIGHT + 1)) - 1;

// Scripts and benchmarks wait for a start-up to settle by watching a file: it appears once every
// fixed surface has finished its first document, whether that was its page or an error page.
void NoteFirstDocument(int kind) {
  if (kind < 0 || kind > VIEW_TOPRIGHT || g_nFirstLoads == kAllFixedViews) return;
  g_nFirstLoads |= 1u << kind;
  if (g_nFirstLoads != kAllFixedViews) return;
  if (const char* file = std::getenv("VELMORANT_READY_FILE"); file && *file) std::ofstream(file) << "ready\n";
}

}  // namespace

void SetViewHost(CViewHost* host) { g_pViewHost = host; }
CViewHost* ViewHost() { return g_pViewHost; }

CHtmlViewEx::CHtmlViewEx() = default;
CHtmlViewEx::~CHtmlViewEx() = default;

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
    EnableXmlDocumentObject();
  } else if (m_nKind == VIEW_HOME || m_nKind < 0 || m_nKind > VIEW_TOPRIGHT) {
    // The content area is where play pages are shown. The chrome surfaces share one web process
    // and load small pages; the player (half a megabyte of script in every frame) stays out.
    EnableGamePlayer();
  }
}

void CHtmlViewEx::OnBeforeNavigate2(const std::string& url, BOOL* pbCancel) {
  // The kind is set right after creation and before the first navigation, so this is the first
  // moment the view knows what its pages need.
  PreparePageSupport();
  NavDecision d = DecideNavigation(m_nKind, url, m_strHome);
  if (d.goTo && !TakeRuleNavigation()) {
    // The rules have sent this view elsewhere too often in a row: the page asked for is shown
    // as a browser would show it, which ends a loop with a server or page that sends it back.
    LogMessage("the rules sent a view elsewhere " + std::to_string(CRuleNavigationStreak::kMaxInARow) +
               " times in a row without the user; " + url + " is shown as it is");
    d.cancel = false;
    d.goTo.reset();
    d.openInTab.reset();
  }
  if (!d.playPageFor.empty() && m_nKind != VIEW_LEFTPANE && IsWebGameAddress(url) && !IsOwnNavigation()) {
    // The engine does not say which frame navigates: the answer will. The left pane's frames
    // are the exception, whose links are the pane's own.
    m_awaitedGame.emplace(url, std::move(d));
    return;
  }
  ApplyDecision(url, std::move(d), pbCancel);
}

bool CHtmlViewEx::TakesMainFrameResponse(const std::string& url) {
  if (!m_awaitedGame) return false;
  // The top document went elsewhere (or was sent on by its server to another game file).
  if (url != m_awaitedGame->first && DecideNavigation(m_nKind, url, m_strHome).playPageFor.empty()) {
    m_awaitedGame.reset();
    return false;
  }
  return true;
}

void CHtmlViewEx::OnMainFrameResponseTaken(const std::string& url) {
  if (!m_awaitedGame) return;
  auto [address, d] = std::move(*m_awaitedGame);
  m_awaitedGame.reset();
  BOOL cancel = FALSE;
  ApplyDecision(address, std::move(d), &cancel);
}

void CHtmlViewEx::ApplyDecision(const std::string& url, NavDecision d, BOOL* pbCancel) {
  if (!d.playPageFor.empty()) {
    SetPlayedGame(d.playPageFor);
    // A play page has no title: its tab is captioned with the game's file name.
    m_strTitle = PlayPageCaption(d.playPageFor);
    if (g_pViewHost && !m_strTitle.empty()) g_pViewHost->PostToHost(WM_UPDATETABTITLE, reinterpret_cast<WPARAM>(this), 0);
    std::string page = MakePlayPage(d.playPageFor);
    if (page != d.playPageFor && g_pViewHost && g_pViewHost->ShowPlayPageInPreparedView(this, page, d.playPageFor)) {
      *pbCancel = TRUE;
      return;
    }
    d = ResolvePlayPage(d, page);
  }

  if (d.newLeftPaneSection) LeftPaneSection = *d.newLeftPaneSection;
  if (d.setHome && m_strHome.empty()) m_strHome = *d.setHome;
  if (d.cancel) *pbCancel = TRUE;
  std::weak_ptr<void> life = LifeToken();
  if (d.openInTab && g_pViewHost) g_pViewHost->OpenTabForPage(*d.openInTab, this, IsUserNavigation());
  if (life.expired()) return;
  if (d.goTo) Navigate(*d.goTo);
  if (d.refreshCurrent && g_pViewHost) g_pViewHost->RefreshCurrentView();
  if (d.post && g_pViewHost) g_pViewHost->PostToHost(d.post->message, d.post->wParam, 0);
}

CHtmlView* CHtmlViewEx::OnNewWindow2(bool userGesture) {
  // An empty address selects a tab that has no home yet, or makes a new one; the engine then
  // loads the page's request into it, and that first address becomes the tab's home by the
  // content rules of the new tab, never by the rules of this view.
  if (!g_pViewHost || !g_pViewHost->MayOpenWindow(userGesture)) return nullptr;
  CHtmlViewEx* tab = g_pViewHost->OpenUrlInTab("", this);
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
  if (g_pViewHost) g_pViewHost->PostToHost(WM_UPDATETABTITLE, reinterpret_cast<WPARAM>(this), 0);
}

void CHtmlViewEx::OnNavigateComplete2(const std::string&) { m_bShownDocument = true; }

void CHtmlViewEx::OnDocumentComplete(const std::string& url) {
  m_bShownDocument = true;
  NoteFirstDocument(m_nKind);
  if (g_pViewHost && !ShowsPageInPlaceOfError()) {
    std::weak_ptr<void> life = LifeToken();
    g_pViewHost->DocumentShown(this, url);
    if (life.expired()) return;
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
  return g_pViewHost ? g_pViewHost->SavePathForDownload(this, url, suggestedName, userAsked) : std::string();
}

std::string CHtmlViewEx::OnPageUnavailable(const std::string& url, int status) {
  return g_pViewHost ? g_pViewHost->PageInPlaceOfUnavailable(this, url, status) : std::string();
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

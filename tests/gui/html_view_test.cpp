// The HTML view over the real web engine: navigation events and cancelling (links, links in
// frames, an address of a scheme nobody serves), new windows, titles, document reads, a page
// that never answers, and which views share a web process.
#include "platform/html_view.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/gui/wnd_gtk.h"
#include "tests/support/portal_fixture.h"
#include "tests/support/wait.h"
#include "tests/support/warning_log.h"

namespace {

// A view that records its events; the test decides what the handlers answer.
class RecordingView : public CHtmlView {
 public:
  std::vector<std::string> before, completed, titles;
  std::function<bool(const std::string&)> cancelIf = [](const std::string&) { return false; };
  std::function<void(const std::string&)> alsoOnBefore;
  std::function<CHtmlView*()> newWindow = [] { return nullptr; };
  int newWindowCalls = 0;
  bool keepKeys = false;

  void OnBeforeNavigate2(const std::string& url, BOOL* pbCancel) override {
    before.push_back(url);
    if (cancelIf(url)) *pbCancel = TRUE;
    if (alsoOnBefore) alsoOnBefore(url);
  }
  CHtmlView* OnNewWindow2(const std::string&, bool) override {
    ++newWindowCalls;
    return newWindow();
  }
  void OnTitleChange(const std::string& title) override { titles.push_back(title); }
  void OnDocumentComplete(const std::string& url) override { completed.push_back(url); }
  void OnNavigateComplete2(const std::string& url) override { committed.push_back(url); }
  void OnWebProcessEnded() override { ++processEnds; }
  std::vector<std::string> committed;
  int processEnds = 0;
  BOOL PreTranslateMessage(MSG* pMsg) override {
    return keepKeys && pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE);
  }

  bool SawBefore(const std::string& part) const {
    return std::any_of(before.begin(), before.end(), [&](const std::string& u) { return u.find(part) != u.npos; });
  }
};

// Runs a script in the page without waiting for it (a click, a window.open).
void RunInPage(CHtmlView& view, const std::string& script) {
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(WidgetOf(&view)), script.c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}


// Lets events that would follow (a navigation that should not happen) arrive if they were going to.
void Settle(int ms = 600) { PumpMessagesUntil([] { return false; }, ms); }

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

const std::map<std::string, std::string> kSite = {
    {"index.html",
     "<html><head><title>Start page</title></head><body><p id=marker>start-marker</p>"
     "<a id=blocked href='blocked.html'>blocked</a>"
     "<a id=vmrt href='vmrt://itemsmanage/local'>manage</a>"
     "<a id=redirect href='redirect-me.html'>redirect</a>"
     "<a id=plain href='page2.html'>plain</a>"
     "<a id=blank target=_blank href='popup.html'>new window</a>"
     "<a id=named target=gamewin href='named.html'>named</a>"
     "<iframe id=f src='frame.html'></iframe></body></html>"},
    {"frame.html", "<html><body><a id=inframe href='blocked-in-frame.html'>in frame</a></body></html>"},
    {"page2.html", "<html><head><title>Second</title></head><body>second-marker</body></html>"},
    {"blocked.html", "<html><body>must not load</body></html>"},
    {"blocked-in-frame.html", "<html><body>must not load</body></html>"},
    {"popup.html", "<html><head><title>Popup</title></head><body>popup</body></html>"},
    {"named.html", "<html><head><title>Named</title></head><body>named</body></html>"},
    {"opened.html", "<html><head><title>Opened</title></head><body>opened</body></html>"},
    {"stuck.html",
     "<html><head><title>Stuck</title></head><body>"
     "<script>setTimeout(function(){ document.title = 'spinning'; while (true) {} }, 50);</script></body></html>"},
};

// A top-level window that records the key messages reaching it (where a dialog would turn Enter
// into its OK command).
class KeyRecordingWnd : public CWnd {
 public:
  std::vector<WPARAM> keys;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_KEYDOWN) keys.push_back(wParam);
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

class HtmlViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(InitWindowing()); }

  void SetUp() override {
    site = std::make_unique<TempSite>(kSite);
    portal = std::make_unique<PortalServer>(site->Dir());
    ASSERT_TRUE(portal->Started());
    ASSERT_TRUE(parent.CreateTopLevel("html view test", RECT{0, 0, 900, 700}, WS_VISIBLE));
  }
  void TearDown() override {
    views.clear();
    parent.DestroyWindow();
  }

  RecordingView& NewView(CHtmlView* related = nullptr) {
    views.push_back(std::make_unique<RecordingView>());
    RecordingView& v = *views.back();
    EXPECT_TRUE(v.Create(&parent, RECT{0, 0, 400, 300}, 100 + static_cast<int>(views.size()), related));
    return v;
  }

  std::string Url(const std::string& path) const { return portal->BaseUrl() + "/" + path; }

  // Loads `path` and waits for its completion.
  void Load(RecordingView& v, const std::string& path) {
    size_t before = v.completed.size();
    v.Navigate(Url(path));
    ASSERT_TRUE(WaitFor([&] { return v.completed.size() > before; })) << path;
  }

  bool Requested(const std::string& path) const {
    auto paths = portal->RequestedPaths();
    return std::find(paths.begin(), paths.end(), "/" + path) != paths.end();
  }

  std::unique_ptr<TempSite> site;
  std::unique_ptr<PortalServer> portal;
  KeyRecordingWnd parent;
  std::vector<std::unique_ptr<RecordingView>> views;
};

TEST_F(HtmlViewTest, LoadRaisesEventsAndDocumentReadsAnswer) {
  RecordingView& v = NewView();
  Load(v, "index.html");
  EXPECT_TRUE(v.SawBefore("/index.html"));
  EXPECT_EQ(v.completed.back(), Url("index.html"));
  EXPECT_EQ(v.GetLocationURL(), Url("index.html"));
  ASSERT_TRUE(WaitFor([&] { return !v.titles.empty() && v.titles.back() == "Start page"; }));
  EXPECT_TRUE(v.HasHtmlDocument());
  EXPECT_EQ(v.GetDocumentTitle(), "Start page");
  std::string body = v.GetBodyInnerHTML();
  EXPECT_NE(body.find("<p id=\"marker\">start-marker</p>"), std::string::npos) << body;
  // Title and body in one answer, handed over when it comes.
  std::optional<CHtmlView::DocumentText> text;
  v.ReadDocumentText([&](const CHtmlView::DocumentText& t) { text = t; });
  ASSERT_TRUE(WaitFor([&] { return text.has_value(); }));
  EXPECT_TRUE(text->ok);
  EXPECT_EQ(text->title, "Start page");
  EXPECT_EQ(text->bodyHtml, body);
  // The frame's load is not a completion of the view's document.
  EXPECT_EQ(v.completed.size(), 1u);

  // A reload loads the same document again without asking the handler about it a second time
  // (its frames load anew and are asked about as usual).
  auto askedForIndex = [&] { return std::count(v.before.begin(), v.before.end(), Url("index.html")); };
  EXPECT_EQ(askedForIndex(), 1);
  v.Refresh();
  ASSERT_TRUE(WaitFor([&] { return v.completed.size() == 2; }));
  EXPECT_EQ(askedForIndex(), 1);
}

TEST_F(HtmlViewTest, CancelledNavigationsLeaveThePageInPlace) {
  struct Case {
    const char* what;
    const char* script;
    const char* seen;
  };
  const Case cases[] = {
      {"link", "document.getElementById('blocked').click()", "/blocked.html"},
      {"link inside a frame", "document.getElementById('f').contentDocument.getElementById('inframe').click()",
       "/blocked-in-frame.html"},
      {"own scheme nobody serves", "document.getElementById('vmrt').click()", "vmrt://itemsmanage/local"},
  };
  RecordingView& v = NewView();
  v.cancelIf = [](const std::string& u) { return u.find("blocked") != u.npos || u.rfind("vmrt:", 0) == 0; };
  Load(v, "index.html");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunInPage(v, c.script);
    ASSERT_TRUE(WaitFor([&] { return v.SawBefore(c.seen); }));
    // An absence: a navigation wrongly let through would commit within this pause.
    Settle();
    EXPECT_EQ(v.GetLocationURL(), Url("index.html"));
    EXPECT_EQ(v.completed.size(), 1u);
    // Still the page itself, not an error page in its place.
    EXPECT_NE(v.GetBodyInnerHTML().find("start-marker"), std::string::npos);
  }
  EXPECT_FALSE(Requested("blocked.html"));
  EXPECT_FALSE(Requested("blocked-in-frame.html"));
}

TEST_F(HtmlViewTest, HandlerMayCancelAndGoElsewhere) {
  RecordingView& v = NewView();
  v.cancelIf = [](const std::string& u) { return u.find("redirect-me") != u.npos; };
  v.alsoOnBefore = [&](const std::string& u) {
    if (u.find("redirect-me") != u.npos) v.Navigate(Url("page2.html"));
  };
  Load(v, "index.html");
  RunInPage(v, "document.getElementById('redirect').click()");
  ASSERT_TRUE(WaitFor([&] { return v.completed.size() == 2; }));
  EXPECT_EQ(v.completed.back(), Url("page2.html"));
  EXPECT_FALSE(Requested("redirect-me.html"));
}

TEST_F(HtmlViewTest, NewWindowsLoadInTheViewMadeForThem) {
  struct Case {
    const char* what;
    const char* script;
    const char* page;
  };
  const Case cases[] = {
      {"target=_blank link", "document.getElementById('blank').click()", "popup.html"},
      {"named target", "document.getElementById('named').click()", "named.html"},
      {"window.open", "window.open('opened.html')", "opened.html"},
  };
  RecordingView& opener = NewView();
  Load(opener, "index.html");
  RecordingView* made = nullptr;
  opener.newWindow = [&] { return made = &NewView(&opener); };
  RecordingView* named = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    made = nullptr;
    int calls = opener.newWindowCalls;
    RunInPage(opener, c.script);
    ASSERT_TRUE(WaitFor([&] { return made && !made->completed.empty(); }));
    EXPECT_EQ(opener.newWindowCalls, calls + 1);
    EXPECT_EQ(made->completed.back(), Url(c.page));
    // The new window's navigation is its own: the opener's handler never sees it.
    EXPECT_TRUE(made->SawBefore(c.page));
    EXPECT_FALSE(opener.SawBefore(c.page));
    EXPECT_EQ(opener.GetLocationURL(), Url("index.html"));
    if (c.page == std::string("named.html")) named = made;
  }
  // The engine knows the named window now: the same target again loads in it, no new window.
  ASSERT_NE(named, nullptr);
  int calls = opener.newWindowCalls;
  size_t namedLoads = named->completed.size();
  RunInPage(opener, "document.getElementById('named').click()");
  EXPECT_TRUE(WaitFor([&] { return named->completed.size() > namedLoads; }));
  EXPECT_EQ(opener.newWindowCalls, calls);

  // A view not made for the window (one that has a page already) is not handed to the engine,
  // and a refused window opens nothing; the opener stays as it was.
  RecordingView& other = NewView(&opener);
  Load(other, "page2.html");
  for (auto offer : std::vector<std::function<CHtmlView*()>>{[&] { return &other; }, [] { return nullptr; }}) {
    opener.newWindow = offer;
    RunInPage(opener, "window.open('blocked.html')");
    // An absence: a refused window leaves no sign; one wrongly opened would ask within this pause.
    Settle();
    EXPECT_FALSE(Requested("blocked.html"));
    EXPECT_EQ(other.GetLocationURL(), Url("page2.html"));
    EXPECT_EQ(opener.GetLocationURL(), Url("index.html"));
  }
}

TEST_F(HtmlViewTest, LocalPathIsLoadedAsEscapedFileAddress) {
  // Characters that mean something in an address must name the file, not a fragment or query.
  site->Write("dir with space/a#b?c.html", "<html><head><title>Local file</title></head><body>local</body></html>");
  RecordingView& v = NewView();
  v.Navigate(site->Dir() + "/dir with space/a#b?c.html");
  ASSERT_TRUE(WaitFor([&] { return !v.completed.empty(); }));
  EXPECT_TRUE(EndsWith(v.GetLocationURL(), "/dir%20with%20space/a%23b%3Fc.html")) << v.GetLocationURL();
  EXPECT_EQ(v.GetDocumentTitle(), "Local file");
}

// The system's local pages declare an XHTML document type but are HTML: their scripts use "<"
// and "&&", which an XML parser rejects. A refresh must read the file again, because the left
// pane is refreshed right after its page was rewritten.
TEST_F(HtmlViewTest, LocalPageIsHtmlAndRefreshReadsTheFileAgain) {
  auto page = [](const char* word) {
    return std::string(
               "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
               "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\r\n"
               "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>x</title>"
               "<script>if (1 < 2 && 2 > 1) document.title = '") +
           word + "';</script></head><body></body></html>";
  };
  site->Write("local/list.html", page("first"));
  RecordingView& v = NewView();
  v.Navigate(site->Dir() + "/local/list.html");
  ASSERT_TRUE(WaitFor([&] { return !v.completed.empty(); }));
  EXPECT_EQ(v.GetDocumentTitle(), "first");
  size_t asked = v.before.size();

  site->Write("local/list.html", page("second"));
  v.Refresh();
  ASSERT_TRUE(WaitFor([&] { return v.completed.size() == 2; }));
  EXPECT_EQ(v.GetDocumentTitle(), "second");
  EXPECT_EQ(v.before.size(), asked) << "a refresh is not a new navigation";
}

TEST_F(HtmlViewTest, PageStuckInALoopDoesNotHangDocumentReads) {
  struct ShortTimeout {
    unsigned saved = CHtmlView::ScriptTimeoutMs();
    ShortTimeout() { CHtmlView::SetScriptTimeoutMs(300); }
    ~ShortTimeout() { CHtmlView::SetScriptTimeoutMs(saved); }
  } shortTimeout;
  RecordingView& v = NewView();
  Load(v, "stuck.html");
  // The page's script starts spinning right after its load; a read asked then never gets an
  // answer. Waiting for it must end anyway, and the next read must not wait again. The spinning
  // page answers nothing, so there is no sign of its start to wait for.
  Settle(300);
  const unsigned long waitsBefore = CHtmlView::ScriptWaitCount();
  EXPECT_EQ(v.GetDocumentTitle(), "");
  EXPECT_EQ(CHtmlView::ScriptWaitCount(), waitsBefore + 1) << "the first read waits for the page";
  EXPECT_FALSE(v.HasHtmlDocument());
  EXPECT_EQ(v.GetBodyInnerHTML(), "");
  EXPECT_EQ(CHtmlView::ScriptWaitCount(), waitsBefore + 1) << "later reads do not wait again";
  // A read that does not wait is still answered when the page's process ends: as a failure.
  std::optional<CHtmlView::DocumentText> text;
  v.ReadDocumentText([&](const CHtmlView::DocumentText& t) { text = t; });
  webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(WidgetOf(&v)));
  ASSERT_TRUE(WaitFor([&] { return text.has_value(); }));
  EXPECT_FALSE(text->ok);
  EXPECT_EQ(CHtmlView::ScriptWaitCount(), waitsBefore + 1);
}

// A view that shows no script dialogs answers each as closed and says so in the log, but a page
// asking in a loop (thousands a second) gets a line at the 1st, 10th, 100th… time only.
TEST_F(HtmlViewTest, DialogsAnsweredAsClosedAreLoggedAtEachTenfold) {
  site->Write("alerts.html",
              "<html><body><script>var said = 0; for (var i = 0; i < 1000; i++) alert('again ' + i);"
              " for (var j = 0; j < 200; j++) if (confirm('sure?')) ++said;"
              " document.title = 'asked, ' + said + ' confirmed';</script></body></html>");
  WarningLog log(G_LOG_LEVEL_MESSAGE);
  RecordingView& v = NewView();
  v.SetScriptDialogsShown(false);
  Load(v, "alerts.html");
  ASSERT_TRUE(WaitFor([&] { return std::count(v.titles.begin(), v.titles.end(), "asked, 0 confirmed") == 1; }));
  EXPECT_EQ(log.Count("not shown, answered as closed"), 4);
  EXPECT_EQ(log.Count("asked for an alert (\"again 0\"); not shown, answered as closed (1 for this view so far)"), 1);
  EXPECT_EQ(log.Count("(\"again 999\"); not shown, answered as closed (1000 for this view so far)"), 1);
}

// A bounded view (a surface of the window's chrome) stops a document that is too large or takes
// too long, and shows a notice with "重新载入" in its place, without taking the slow page for a
// hung process; a document that is read but whose frame is still loading keeps its page. With
// recovery, the page is tried again after a wait.
TEST_F(HtmlViewTest, BoundedViewStopsAnOverlongOrOverlargeDocumentAndShowsANotice) {
  DownloadServer server;
  ASSERT_TRUE(server.Started());
  site->Write("framed.html", "<html><head><title>framed</title></head><body>framed"
                             "<iframe src='" + server.BaseUrl() + "/endless/2048?delay=100'></iframe></body></html>");
  struct Case {
    std::string what, url, notice;
    bool recover;
  } cases[] = {
      {"a body that never ends", server.BaseUrl() + "/endless/2048?delay=100", "载入时间过长", false},
      {"a body announced larger than the bound", server.BaseUrl() + "/page/3000000", "太大", false},
      {"a frame that never ends: its page stays", Url("framed.html"), "", false},
      {"with recovery, tried again after a wait", server.BaseUrl() + "/endless/2048?delay=100", "载入时间过长", true},
  };
  struct ShortRetry {
    ShortRetry() { CHtmlView::SetRecoveryRetryMs(1000); }
    ~ShortRetry() { CHtmlView::SetRecoveryRetryMs(30000); }
  } shortRetry;
  for (const Case& c : cases) {
    RecordingView& v = NewView();
    v.SetWebProcessRecovery(c.recover);
    v.SetDocumentLimits(3000, 1 << 20);
    v.Navigate(c.url);
    if (c.notice.empty()) {
      // The frame's load is stopped once the bound is over; the page is left as it is.
      WebKitWebView* widget = WEBKIT_WEB_VIEW(WidgetOf(&v));
      EXPECT_TRUE(WaitFor([&] { return v.GetDocumentTitle() == "framed"; })) << c.what;
      EXPECT_TRUE(WaitFor([&] { return !webkit_web_view_is_loading(widget); }, 20000)) << c.what;
      EXPECT_EQ(v.GetDocumentTitle(), "framed") << c.what;
    } else {
      EXPECT_TRUE(WaitFor([&] {
        return v.GetDocumentTitle() == "页面已停止" && v.GetBodyInnerHTML().find(c.notice) != std::string::npos &&
               v.GetBodyInnerHTML().find("重新载入") != std::string::npos;
      }, 20000)) << c.what << ": " << v.GetBodyInnerHTML().substr(0, 300);
      EXPECT_EQ(v.GetLocationURL(), c.url) << c.what << ": under the page's address";
    }
    if (c.recover) {
      // Shown, tried again, stopped again: the notice comes back after the page's second try.
      const size_t shown = v.committed.size();
      EXPECT_TRUE(WaitFor([&] { return v.committed.size() >= shown + 2 && v.GetDocumentTitle() == "页面已停止"; }, 20000))
          << c.what;
    }
    EXPECT_EQ(v.processEnds, 0) << c.what << ": not taken for a hung process";
  }
}

// The page sees every key first; a key it leaves unused goes on to the parent windows unless the
// view keeps it. Escape shows both paths; an unused Return is also taken by the toolkit window's
// own default-activation binding before a parent's handler could see it.
TEST_F(HtmlViewTest, UnusedKeyGoesToTheParentUnlessTheViewKeepsIt) {
  site->Write("keys.html",
              "<html><body><script>document.addEventListener('keydown', function(e) {"
              " document.title = 'page saw ' + e.key; });</script></body></html>");
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "view keeps Escape" : "view passes Escape on");
    RecordingView& v = NewView();
    v.keepKeys = keep;
    Load(v, "keys.html");
    gtk_window_present(ToplevelOf(&v));
    gtk_widget_grab_focus(WidgetOf(&v));
    parent.keys.clear();
    ASSERT_EQ(system("xdotool key Escape"), 0);
    ASSERT_TRUE(WaitFor([&] { return !v.titles.empty() && v.titles.back() == "page saw Escape"; }, 5000));
    // An absence (when the view keeps the key): a key passed on would reach the parent within
    // this pause.
    Settle(400);
    size_t escapes = std::count(parent.keys.begin(), parent.keys.end(), VK_ESCAPE);
    EXPECT_EQ(escapes, keep ? 0u : 1u);
    v.DestroyWindow();
  }
}

// The web processes (children of this process) running now.
std::set<pid_t> WebProcesses() {
  std::set<pid_t> pids;
  DIR* dir = opendir("/proc");
  if (!dir) return pids;
  while (dirent* e = readdir(dir)) {
    pid_t pid = atoi(e->d_name);
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
    std::string line;
    std::getline(stat, line);
    size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::string comm = line.substr(line.find('(') + 1, close - line.find('(') - 1);
    int ppid = 0;
    char state = 0;
    sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid);
    if (ppid == getpid() && comm.rfind("WebKitWebProces", 0) == 0 && state != 'Z') pids.insert(pid);
  }
  closedir(dir);
  return pids;
}

TEST_F(HtmlViewTest, RelatedViewsShareOneProcessAndKeepTheirOwnSettings) {
  site->Write("list.xml", "<list><item>one</item></list>");
  site->Write("reader.html",
              "<html><head><title>reading</title><script>"
              "try { var r = new XMLHttpRequest(); r.open('GET', 'list.xml', false); r.send();"
              "  document.title = r.responseText.indexOf('one') >= 0 ? 'read' : 'empty'; }"
              "catch (e) { document.title = 'denied'; }"
              "</script></head><body></body></html>");
  std::set<pid_t> before = WebProcesses();
  RecordingView& first = NewView();
  first.SetFileAccessFromFileUrls(true);
  std::vector<RecordingView*> chrome = {&first};
  for (int i = 0; i < 4; ++i) chrome.push_back(&NewView(&first));
  RecordingView& content = NewView();
  for (RecordingView* v : chrome) v->Navigate(site->Dir() + "/reader.html");
  content.Navigate(site->Dir() + "/reader.html");
  ASSERT_TRUE(WaitFor([&] {
    return content.completed.size() == 1 &&
           std::all_of(chrome.begin(), chrome.end(), [](RecordingView* v) { return v->completed.size() == 1; });
  }));
  std::set<pid_t> after = WebProcesses();
  std::vector<pid_t> started;
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(started));
  EXPECT_EQ(started.size(), 2u) << "five related views and one content view";

  // Local file access was given to the first view only, not to the views related to it.
  EXPECT_EQ(first.GetDocumentTitle(), "read");
  for (size_t i = 1; i < chrome.size(); ++i) EXPECT_EQ(chrome[i]->GetDocumentTitle(), "denied") << i;
  EXPECT_EQ(content.GetDocumentTitle(), "denied");
}


// Mapped files of this process whose names show a GL driver (the dispatch library's vendor parts,
// a DRI driver, the code generator drivers use).
std::vector<std::string> GlDriverFilesMapped() {
  std::ifstream maps("/proc/self/maps");
  std::set<std::string> found;
  for (std::string line; std::getline(maps, line);) {
    size_t slash = line.rfind('/');
    if (slash == std::string::npos) continue;
    std::string name = line.substr(slash + 1);
    if (name.rfind("libEGL_", 0) == 0 || name.rfind("libGLX_", 0) == 0 || name.find("_dri.so") != std::string::npos ||
        name.rfind("libLLVM", 0) == 0)
      found.insert(name);
  }
  return {found.begin(), found.end()};
}

TEST_F(HtmlViewTest, ViewsShowPagesWithoutAGlDriverHereAndWebGlStillDraws) {
  site->Write("webgl.html",
              "<html><body><canvas id=c width=8 height=8></canvas><script>"
              "var g = document.getElementById('c').getContext('webgl');"
              "if (!g) { document.title = 'no webgl'; } else {"
              "  g.clearColor(1, 0, 0, 1); g.clear(g.COLOR_BUFFER_BIT);"
              "  var p = new Uint8Array(4); g.readPixels(0, 0, 1, 1, g.RGBA, g.UNSIGNED_BYTE, p);"
              "  document.title = 'webgl ' + p.join(','); }"
              "</script></body></html>");
  RecordingView& chrome = NewView();
  RecordingView& content = NewView();
  Load(chrome, "index.html");
  Load(content, "webgl.html");
  ASSERT_TRUE(WaitFor([&] { return !content.titles.empty(); }));
  EXPECT_EQ(content.titles.back(), "webgl 255,0,0,255");
  // The window and the views' pictures are drawn by the processor: the engine and the toolkit
  // start no GL driver in this process (it would cost a quarter of a second at every start).
  EXPECT_EQ(GlDriverFilesMapped(), std::vector<std::string>{});
}

}  // namespace

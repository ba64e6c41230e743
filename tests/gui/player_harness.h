// A bare web view for page tests: one context with the page support installed, a visible window
// (the player only renders in a mapped view), and waits that pump the main loop with a deadline.
// Header-only, shared by the play page and left pane tests and benchmarks.
#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "platform/gui/html_view_impl.h"
#include "platform/gui/local_html.h"
#include "platform/gui/web_context.h"
#include "platform/html_view.h"
#include "platform/wnd.h"
#include "player/game_schemes.h"
#include "player/page_scripts.h"
#include "player/play_page.h"
#include "res/page_scripts.h"

namespace page_test {

// Pumps the main loop until `done` or `timeoutMs` elapsed; returns done().
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    g_main_context_iteration(nullptr, FALSE);
    if (!g_main_context_pending(nullptr)) g_usleep(2000);
  }
  return true;
}

inline void PumpFor(int ms) {
  PumpUntil([] { return false; }, ms);
}

// The client's one context, made on first use with the page support for `appDir` (a later
// `appDir` is ignored: the schemes stay bound to the first).
inline WebKitWebContext* Context(const std::string& appDir) {
  static bool started = [] {
    gtk_init(nullptr, nullptr);
    return true;
  }();
  (void)started;
  CHtmlView::SetAppFolder(appDir);
  GamePlayerInstall(appDir, appDir);
  return VmWebContext();
}

// An answer that comes through a callback. When the waiter gives up first, the callback frees
// the object instead, so neither side touches freed memory.
template <typename T>
struct Pending {
  bool done = false;
  bool abandoned = false;
  T value{};
  // Called by the callback; false when nobody waits any more (the value is then the caller's).
  static bool Finish(void* self, T v) {
    auto* p = static_cast<Pending*>(self);
    if (p->abandoned) {
      delete p;
      return false;
    }
    p->value = std::move(v);
    p->done = true;
    return true;
  }
  // Waits; on an answer moves it into `out` and frees this object, else leaves it to the callback.
  bool Take(int timeoutMs, T& out) {
    if (!PumpUntil([this] { return done; }, timeoutMs)) {
      abandoned = true;
      return false;
    }
    out = std::move(value);
    delete this;
    return true;
  }
};

// Writes the play page for `address` (MakePlayPage) and gives its path, or the address itself
// when none was written.
inline std::string PlayPagePath(const std::string& address) {
  std::optional<PlayPage> page = MakePlayPage(address);
  return page ? page->path : address;
}

enum class Scripts { Content, LeftPane };

// A window holding one view of `width` × `height`, with the client's settings and the scripts of
// a content view or of the left pane.
class PageWindow {
 public:
  // With `related`, the view shares that view's web process, as the client's later tabs do.
  PageWindow(const std::string& appDir, Scripts scripts, int width = 400, int height = 300,
             PageWindow* related = nullptr) {
    Context(appDir);
    m_window.CreateTopLevel("page", RECT{0, 0, width, height}, 0);
    m_html.Create(&m_window, RECT{0, 0, width, height}, 1, related ? &related->m_html : nullptr);
    m_view = CHtmlViewImpl::Of(&m_html)->view;
    WebKitSettings* settings = webkit_web_view_get_settings(m_view);
    if (scripts == Scripts::Content) {
      GamePlayerAddTo(m_html);
    } else {
      m_html.AddUserScript(EmbeddedPageScript("activex_xml.js"));
      // Only the left pane reads files beside its page.
      webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
    }
    // VM_PAGE_TEST_CONSOLE=1 shows the pages' console, for finding out why a page failed.
    if (getenv("VM_PAGE_TEST_CONSOLE")) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    m_window.ShowWindow(SW_SHOW);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(OnLoadChanged), this);
  }
  ~PageWindow() {
    g_signal_handlers_disconnect_by_data(m_view, this);
    m_window.DestroyWindow();
  }
  PageWindow(const PageWindow&) = delete;
  PageWindow& operator=(const PageWindow&) = delete;

  WebKitWebView* View() const { return m_view; }
  CHtmlView& Html() { return m_html; }

  // Loads `uri` and waits for the main frame to finish.
  bool Load(const std::string& uri, int timeoutMs = 15000) {
    m_finished = false;
    webkit_web_view_load_uri(m_view, uri.c_str());
    return PumpUntil([this] { return m_finished; }, timeoutMs);
  }

  // Loads a local path as the client does, as a file:// address.
  bool LoadFile(const std::string& path, int timeoutMs = 15000) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    bool ok = uri && Load(uri, timeoutMs);
    g_free(uri);
    return ok;
  }

  // Loads a local HTML page the way the client loads its own pages (as HTML whatever the
  // desktop's type detection says).
  bool LoadHtmlFile(const std::string& path, int timeoutMs = 15000) {
    m_finished = false;
    if (!VmLoadLocalHtml(m_view, path)) return false;
    return PumpUntil([this] { return m_finished; }, timeoutMs);
  }

  // Runs `body` (a function body; may await) in the page's main frame and gives its result as a
  // string; "<error: …>" when it throws or no answer comes in time.
  std::string Run(const std::string& body, int timeoutMs = 10000) {
    auto* wait = new Pending<std::string>;
    webkit_web_view_call_async_javascript_function(
        m_view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
              WEBKIT_WEB_VIEW(source), res, &error);
          std::string text;
          if (value) {
            gchar* s = jsc_value_to_string(value);
            text = s ? s : "";
            g_free(s);
            g_object_unref(value);
          } else {
            text = std::string("<error: ") + (error ? error->message : "?") + ">";
            if (error) g_error_free(error);
          }
          Pending<std::string>::Finish(data, std::move(text));
        },
        wait);
    std::string out = "<error: timeout>";
    wait->Take(timeoutMs, out);
    return out;
  }

  // A picture of what the view shows now (owned by the caller), or nullptr.
  cairo_surface_t* Snapshot(int timeoutMs = 5000) {
    auto* wait = new Pending<cairo_surface_t*>;
    webkit_web_view_get_snapshot(
        m_view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
          cairo_surface_t* s = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), res, nullptr);
          if (!Pending<cairo_surface_t*>::Finish(data, s) && s) cairo_surface_destroy(s);
        },
        wait);
    cairo_surface_t* out = nullptr;
    wait->Take(timeoutMs, out);
    return out;
  }

 private:
  static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    if (event == WEBKIT_LOAD_FINISHED) static_cast<PageWindow*>(self)->m_finished = true;
  }

  CWnd m_window;
  CHtmlView m_html;
  WebKitWebView* m_view = nullptr;
  bool m_finished = false;
};

// Where pixels of one colour are in a picture: their count and the centre of their box.
struct ColourSpot {
  int count = 0;
  double cx = 0, cy = 0;
};

inline ColourSpot FindColour(cairo_surface_t* s, unsigned rgb, int tolerance = 24) {
  ColourSpot spot;
  if (!s) return spot;
  cairo_surface_flush(s);
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  int minX = w, maxX = -1, minY = h, maxY = -1;
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + y * stride);
    for (int x = 0; x < w; ++x) {
      uint32_t p = row[x];
      int dr = std::abs(int((p >> 16) & 0xff) - int((rgb >> 16) & 0xff));
      int dg = std::abs(int((p >> 8) & 0xff) - int((rgb >> 8) & 0xff));
      int db = std::abs(int(p & 0xff) - int(rgb & 0xff));
      if (dr <= tolerance && dg <= tolerance && db <= tolerance) {
        ++spot.count;
        if (x < minX) minX = x;
        if (x > maxX) maxX = x;
        if (y < minY) minY = y;
        if (y > maxY) maxY = y;
      }
    }
  }
  if (spot.count) {
    spot.cx = (minX + maxX) / 2.0;
    spot.cy = (minY + maxY) / 2.0;
  }
  return spot;
}

}  // namespace page_test

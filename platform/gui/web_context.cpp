#include "platform/gui/web_context.h"

#include <unistd.h>

#include <libsoup/soup.h>

#include <algorithm>
#include <map>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/gui/html_view_impl.h"

namespace {

bool g_bContextMade = false;

CHtmlView::Folders& AppFolders() {
  static CHtmlView::Folders folders = [] {
    gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
    gchar* dir = exe ? g_path_get_dirname(exe) : nullptr;
    std::string result = dir && std::string(dir) != "/" ? dir : "";
    g_free(dir);
    g_free(exe);
    if (result.empty()) return CHtmlView::Folders{};
    return CHtmlView::Folders{result, result, result + "/webdata/data", result + "/webdata/cache"};
  }();
  return folders;
}

// How often a web process looks at its own memory use against the limit. A page can take a few
// hundred megabytes a second: looked at every 5 s, a process went half past its limit before it
// was ended; every second it is ended within about one second's growth.
constexpr double kMemoryPollSeconds = 1;

}  // namespace

unsigned WebProcessMemoryLimitMb(uint64_t machineMb) {
  // A quarter of the machine's memory, so that two runaway pages still leave the rest of the
  // machine room; never below what one heavy page (a canvas animated by a large WebAssembly module) needs.
  return static_cast<unsigned>(std::max<uint64_t>(kMinWebProcessMemoryMb, machineMb / 4));
}

unsigned VmWebProcessMemoryLimitMb() {
  if (const char* given = g_getenv("VELMORANT_WEB_MEMORY_LIMIT_MB")) {
    guint64 mb = g_ascii_strtoull(given, nullptr, 10);
    if (mb > 0 && mb < (1u << 20)) return static_cast<unsigned>(mb);
  }
  long pages = sysconf(_SC_PHYS_PAGES);
  long pageSize = sysconf(_SC_PAGESIZE);
  uint64_t machineMb = pages > 0 && pageSize > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) >> 20 : 0;
  return WebProcessMemoryLimitMb(machineMb);
}

std::string RenderDeviceFileFor(const std::vector<std::string>& driNames, int largestMonitorScale) {
  // Told of a device up front (so that it starts no display of its own in this process), the
  // engine lays a page out for its view's width in device pixels once the view's scale is set
  // after it was made, which every view but the first sees, and any view when the scale changes:
  // at scale 2 pages were twice their view's width and showed at half size. On a scaled screen
  // the engine finds the device itself.
  if (largestMonitorScale > 1) return "";
  std::string first;
  for (const std::string& name : driNames)
    if (name.rfind("renderD", 0) == 0 && (first.empty() || name < first)) first = name;
  return first.empty() ? "/dev/dri/none" : "/dev/dri/" + first;
}

void VmPrepareWebEngine() {
  // The web processes inherit this process's environment, and their script engine reads its
  // options from it. A page's largest WebAssembly module here is 14 MB, whose start-up code runs
  // once: with the engine's usual eagerness, optimising that code on a machine with two cores
  // takes longer than running it, and the page's first frame comes about a second later.
  // A higher bar leaves the start-up code to the baseline compiler; code that keeps running
  // (a frame loop) still reaches the optimising tier. A value already set (by the user,
  // or by an earlier call) stays, so calling again changes nothing.
  g_setenv("JSC_thresholdForOMGOptimizeAfterWarmUp", "5000000", FALSE);
  // Nothing in this process draws with OpenGL: the window is drawn by the processor and the views
  // do not composite (`VmNewViewSettings`). Yet the toolkit would load the GL driver at start-up
  // to choose its visuals, and the engine would start an EGL display for its buffer sharing and
  // again, when its first web process starts, only to learn which graphics device the web
  // processes should use. With the driver's code generator that is about a quarter of a second
  // of processor before the first page can load. The toolkit is told not to use GL, the engine
  // to hand its views' pictures over through shared memory, and the device is named by
  // VmChooseRenderDevice where the screen allows it. WebGL in the web processes is unaffected:
  // they start their own.
  g_setenv("GDK_GL", "disable", FALSE);
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
}

void VmChooseRenderDevice() {
  static bool decided = false;
  GdkDisplay* display = gdk_display_get_default();
  if (decided || !display) return;
  decided = true;
  // A name the user set stays.
  if (g_getenv("WEBKIT_WEB_RENDER_DEVICE_FILE")) return;
  int largestScale = 1;
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i)
    if (GdkMonitor* monitor = gdk_display_get_monitor(display, i))
      largestScale = std::max(largestScale, gdk_monitor_get_scale_factor(monitor));
  std::vector<std::string> names;
  if (GDir* dri = g_dir_open("/dev/dri", 0, nullptr)) {
    while (const gchar* name = g_dir_read_name(dri)) names.emplace_back(name);
    g_dir_close(dri);
  }
  const std::string device = RenderDeviceFileFor(names, largestScale);
  if (!device.empty()) g_setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", device.c_str(), TRUE);
}

CHtmlView::Folders VmAppFolders() { return AppFolders(); }

std::string VmAppFolder() { return AppFolders().user; }

void VmSetAppFolders(const CHtmlView::Folders& folders) {
  if (!g_bContextMade) AppFolders() = folders;
}

namespace {

struct Scheme {
  unsigned flags = 0;
  CHtmlView::SchemeHandler handler;
};

// Answers with `r`. The streaming WebAssembly compiler needs the type in the answer's own
// headers, not only in the response's content type. No answer may be sniffed into another type
// than the one given.
void Respond(WebKitURISchemeRequest* request, CHtmlView::SchemeResponse r) {
  auto* body = new std::string(std::move(r.body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(r.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, r.contentType.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (!r.allowOrigin.empty()) soup_message_headers_append(headers, "Access-Control-Allow-Origin", r.allowOrigin.c_str());
  soup_message_headers_append(headers, "Content-Type", r.contentType.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void HandleSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
  const auto* scheme = static_cast<const Scheme*>(data);
  CHtmlView::SchemeRequest r;
  const gchar* uri = webkit_uri_scheme_request_get_uri(request);
  r.uri = uri ? uri : "";
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr) r.origin = origin;
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const gchar* page = view ? webkit_web_view_get_uri(view) : nullptr;
  r.pageUri = page ? page : "";
  if (CHtmlViewImpl* impl = view ? CHtmlViewImpl::OfView(view) : nullptr) r.view = impl->owner;
  Respond(request, scheme->handler(r));
}

void RegisterOn(WebKitWebContext* context, const std::string& name, const Scheme* scheme) {
  webkit_web_context_register_uri_scheme(context, name.c_str(), HandleSchemeRequest, const_cast<Scheme*>(scheme),
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  if (scheme->flags & CHtmlView::kSchemeSecure) webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
  if (scheme->flags & CHtmlView::kSchemeLocal) webkit_security_manager_register_uri_scheme_as_local(security, name.c_str());
}

// The schemes, by name; kept for the life of the process (the engine holds their addresses).
std::map<std::string, Scheme>& Schemes() {
  static auto* schemes = new std::map<std::string, Scheme>;
  return *schemes;
}

}  // namespace

WebKitWebContext* VmWebContext() {
  static WebKitWebContext* context = [] {
    g_bContextMade = true;
    VmPrepareWebEngine();
    VmChooseRenderDevice();
    // The engine's cookies, local storage and cache live in the application's folders (beside
    // the executable for a portable copy), so two copies of it (in two folders) never share a
    // login or a cached page. The engine makes the folders on first use.
    const CHtmlView::Folders& folders = AppFolders();
    WebKitWebsiteDataManager* manager = nullptr;
    if (!folders.webData.empty() && !folders.webCache.empty()) {
      manager = webkit_website_data_manager_new("base-data-directory", folders.webData.c_str(), "base-cache-directory",
                                                folders.webCache.c_str(), nullptr);
    }
    // A page that keeps allocating would take the machine's memory; past the limit its process
    // is ended (the view reports it, and a content view shows a notice with a reload button).
    WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(memory, VmWebProcessMemoryLimitMb());
    webkit_memory_pressure_settings_set_kill_threshold(memory, 1.0);
    webkit_memory_pressure_settings_set_poll_interval(memory, kMemoryPollSeconds);
    auto* ctx = WEBKIT_WEB_CONTEXT(manager ? g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", memory,
                                                          "website-data-manager", manager, nullptr)
                                           : g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", memory,
                                                          nullptr));
    webkit_memory_pressure_settings_free(memory);
    if (manager) g_object_unref(manager);
    // Pages (and their libraries) read navigator.language; under the C locale it would be "C",
    // which is no language tag at all. The portal is Chinese, so Chinese comes first.
    const gchar* languages[] = {"zh-CN", "en-US", nullptr};
    webkit_web_context_set_preferred_languages(ctx, languages);
    VmWatchDownloads(ctx);
    // Asked of the engine just before each web process is started.
    g_signal_connect(ctx, "initialize-web-extensions",
                     G_CALLBACK(+[](WebKitWebContext*, gpointer) { TraceStartup("a web process is started"); }), nullptr);
    // Schemes registered before the context was made.
    for (const auto& [name, scheme] : Schemes()) RegisterOn(ctx, name, &scheme);
    return ctx;
  }();
  return context;
}

void VmRegisterScheme(const std::string& name, unsigned flags, CHtmlView::SchemeHandler handler) {
  auto [it, added] = Schemes().emplace(name, Scheme{flags, std::move(handler)});
  // The engine refuses a second registration of a scheme on the same context.
  if (added && g_bContextMade) RegisterOn(VmWebContext(), it->first, &it->second);
}

WebKitSettings* VmNewViewSettings() {
  WebKitSettings* settings = webkit_settings_new();
  // Pages open windows with window.open from timers and page scripts, not only
  // from clicks; every such window becomes a tab, so there is no pop-up to hold back.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  // The client's pages are small pages, lists and 2D canvases: drawn by
  // the processor they show as fast, while compositing through OpenGL makes each web process
  // load and start the GL driver first. Without it a web process takes about half the memory
  // (60 instead of 120 MB for the chrome's), the client starts about a quarter sooner and the
  // left pane lays out a long list a fifth faster. WebGL still works for pages that ask for it.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return settings;
}

WebKitWebView* VmNewWebView(WebKitWebView* related) {
  WebKitSettings* settings = VmNewViewSettings();
  WebKitUserContentManager* scripts = webkit_user_content_manager_new();
  // A view made with webkit_web_view_new_with_related_view would share the related view's
  // settings and script set; giving each view its own keeps a setting such as local file
  // access, or a large user script, with the one view it was given to, while
  // the web process is still shared.
  GObject* view = related ? static_cast<GObject*>(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                               "settings", settings, "user-content-manager",
                                                               scripts, nullptr))
                          : static_cast<GObject*>(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", VmWebContext(),
                                                               "settings", settings, "user-content-manager",
                                                               scripts, nullptr));
  g_object_unref(settings);
  g_object_unref(scripts);
  return WEBKIT_WEB_VIEW(view);
}

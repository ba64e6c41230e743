// The one web context of the process and the per-view objects made from it. Platform code only.
#pragma once
#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/html_view.h"

// Sets the engine options the web processes start with. Called by the windowing start-up, while
// the process has a single thread (it changes the environment), and again by VmWebContext.
void VmPrepareWebEngine();

// Names the graphics device the web processes use (WEBKIT_WEB_RENDER_DEVICE_FILE) when the open
// display's monitors are all of scale 1, so that the engine starts no GL driver in this process
// to find it. Called once the display is open (by the windowing start-up, and by VmWebContext),
// before any thread of the program's own starts; the first call with an open display decides.
void VmChooseRenderDevice();

// The graphics device to name, from the names in /dev/dri and the largest scale of the display's
// monitors: the first render node, a name that opens nothing on a machine without one, or ""
// (nothing named: the engine finds it) on a scaled screen.
std::string RenderDeviceFileFor(const std::vector<std::string>& driNames, int largestMonitorScale);

// Made on first use and kept for the life of the process: every view lives in it, so the
// registered URI schemes and the preferred languages apply everywhere.
WebKitWebContext* VmWebContext();

// The application's folders (CHtmlView::SetAppFolders). Ignored once the context exists; by
// default the folder of the running executable.
void VmSetAppFolders(const CHtmlView::Folders& folders);
// The folders the context serves (each "" when there is none).
CHtmlView::Folders VmAppFolders();
// The user's folder, which a page given in place of an error is based in.
std::string VmAppFolder();

// Registers a scheme of the application's own on the one context (CHtmlView::RegisterScheme).
void VmRegisterScheme(const std::string& name, unsigned flags, CHtmlView::SchemeHandler handler);

// A new settings object for one view, with the values every view of the system shares.
WebKitSettings* VmNewViewSettings();

// A new web view in the one context, with its own settings and its own user-script set (both
// given to the view; the caller owns the floating view). With `related` it shares that view's
// web process; without it, it gets a web process of its own.
WebKitWebView* VmNewWebView(WebKitWebView* related);

// The memory one web process may use before it is ended, in megabytes, for a machine with
// `machineMb` of memory: a quarter of it, at least kMinWebProcessMemoryMb.
constexpr uint64_t kMinWebProcessMemoryMb = 1024;
unsigned WebProcessMemoryLimitMb(uint64_t machineMb);
// The limit the web context is made with: the environment variable VELMORANT_WEB_MEMORY_LIMIT_MB
// when it holds a number (for tests and measurements), otherwise WebProcessMemoryLimitMb of this
// machine's memory.
unsigned VmWebProcessMemoryLimitMb();

// Offers every file the engine would save on its own to the view it is for
// (CHtmlView::OnDownloadOffered; html_view_download.cpp). Called once, on the one context.
void VmWatchDownloads(WebKitWebContext* context);

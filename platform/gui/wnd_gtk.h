// Toolkit side of CWnd, for platform code only: how a GTK widget becomes the window of a CWnd.
// Every CWnd with a live window owns exactly one widget. A top-level window is a GtkWindow whose
// client area is a GtkFixed; a child window is any widget placed in its parent's GtkFixed at
// client coordinates.
#pragma once
#include <gtk/gtk.h>

#include <string>

#include "platform/wnd.h"

// Makes `w` the window of `self`: a visible child of `parent` at `rc` (the parent's client
// coordinates) with control id `id`. The CWnd takes the widget's floating reference: from now on
// DestroyWindow destroys the widget, and when the widget is destroyed by any route (for example
// with its parent) the CWnd loses its window and its PostNcDestroy runs. Geometry calls
// (SetWindowPos, MoveWindow, GetWindowRect, GetClientRect), ShowWindow, timers and messages then
// work on it like on any other window. Returns false if `self` already has a window or `parent`
// has none; `w` is then destroyed (its floating reference taken and dropped), so a caller that
// made it for this window has nothing left to clean up.
bool AttachChildWidget(CWnd* self, CWnd* parent, GtkWidget* w, const RECT& rc, int id);

// The widget that is the window of `wnd` (the GtkWindow for a top-level), or nullptr.
GtkWidget* WidgetOf(const CWnd* wnd);

// The GtkFixed that holds the children of `wnd` (its client area), or nullptr.
GtkWidget* ClientAreaOf(const CWnd* wnd);

// The top-level GtkWindow that `wnd` lives in, or nullptr.
GtkWindow* ToplevelOf(const CWnd* wnd);

// Gives a message box made without buttons those of `type` (MB_OK, …, platform/desktop.h),
// worded as the program's other dialogs; each answers with the toolkit's response of its kind
// (GTK_RESPONSE_OK, _CANCEL, _YES, _NO) and the first is the default.
void AddMessageBoxButtons(GtkDialog* box, UINT type);
// The button (IDOK, IDCANCEL, IDYES, IDNO) a box of `type` answered with `response`.
int MessageBoxAnswer(UINT type, int response);

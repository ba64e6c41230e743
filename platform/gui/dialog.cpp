// Dialogs from templates: dialog units become pixels with the template font's metrics, the
// controls are created at their converted rectangles, and DoModal runs a nested main loop.
#include "platform/dialog.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <map>

#include "platform/controls.h"
#include "platform/desktop.h"
#include "platform/gui/gfx_private.h"
#include "platform/gui/wnd_gtk.h"
#include "platform/gui/wnd_private.h"

struct CDialog::ModalLoop {
  GMainLoop* loop = nullptr;
};

namespace {
// The running modal dialogs, innermost last.
std::vector<CDialog*>& ModalDialogs() {
  static std::vector<CDialog*> running;
  return running;
}

// Toolkit controls in a dialog take the template's rectangles: the theme's least heights and
// vertical padding (made for touch-sized forms, an edit 34 pixels high) would make them larger
// than their rectangles and push them over their neighbours.
void FitControlToTemplate(CWnd& ctrl) {
  GtkWidget* w = WidgetOf(&ctrl);
  if (!w || GTK_IS_EVENT_BOX(w)) return;
  static GtkCssProvider* css = [] {
    GtkCssProvider* p = gtk_css_provider_new();
    gtk_css_provider_load_from_data(p,
                                    "entry.vm-template { min-height: 0; padding-top: 1px; padding-bottom: 1px; }"
                                    " checkbutton.vm-template, radiobutton.vm-template"
                                    " { min-height: 0; padding-top: 0; padding-bottom: 0; }",
                                    -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(p),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    return p;
  }();
  (void)css;
  gtk_style_context_add_class(gtk_widget_get_style_context(w), "vm-template");
}

// A template's point size in pixels at the 96 dots per inch the layouts were made for.
int TemplateFontPixels(int pointSize) { return std::max(1, (pointSize * 96 + 36) / 72); }
}  // namespace

SIZE DialogBaseUnits(const char* fontFace, int pointSize) {
  static std::map<std::pair<std::string, int>, SIZE> cache;
  auto key = std::make_pair(std::string(fontFace ? fontFace : ""), pointSize);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  // Measured on the font the dialog draws its text with (the template's face, or the face that
  // stands in for it on this machine): the average width of the letters and the line height, as
  // the system measured its dialog fonts. Cells of the face the template was drawn with would
  // leave text of the wider stand-in cut off in its controls.
  int px = TemplateFontPixels(pointSize);
  CFont font;
  font.CreateFont(-px, 400, false, false, key.first);
  PangoContext* ctx = pango_font_map_create_context(pango_cairo_font_map_get_default());
  PangoLayout* layout = pango_layout_new(ctx);
  pango_layout_set_font_description(layout, font.Impl()->desc);
  pango_layout_set_text(layout, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", -1);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  PangoFontMetrics* metrics = pango_context_get_metrics(ctx, font.Impl()->desc, nullptr);
  int height = PANGO_PIXELS(pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics));
  pango_font_metrics_unref(metrics);
  g_object_unref(layout);
  g_object_unref(ctx);
  // The average width rounded as the system rounds it.
  SIZE base{std::max(1, (w / 26 + 1) / 2), height > 0 ? height : px};
  cache[key] = base;
  return base;
}

RECT MapDialogRect(const DlgTemplate& tpl, int x, int y, int cx, int cy) {
  SIZE b = DialogBaseUnits(tpl.fontFace, tpl.pointSize);
  if (tpl.style & WS_THICKFRAME) {
    // A self-framed window lays its children out itself, in pixels; its template gives only
    // the restored size, kept in the cells of the face it was drawn with (Latin letters half an
    // em wide, lines one em high).
    int px = TemplateFontPixels(tpl.pointSize);
    b = {(px + 1) / 2, px};
  }
  int l = x * b.cx / 4, t = y * b.cy / 8;
  return {l, t, l + cx * b.cx / 4, t + cy * b.cy / 8};
}

RECT CenteredRect(SIZE size, const RECT& on, const RECT& bounds) {
  int x = on.left + (on.Width() - size.cx) / 2, y = on.top + (on.Height() - size.cy) / 2;
  // Kept on the screen: a part that would leave it is pushed back, the top-left corner first.
  x = std::max(std::min(x, bounds.right - size.cx), bounds.left);
  y = std::max(std::min(y, bounds.bottom - size.cy), bounds.top);
  return {x, y, x + size.cx, y + size.cy};
}

void DDX_Control(CDataExchange* pDX, int id, CWnd& ctrl) {
  CDialog* dlg = pDX->m_pDlgWnd;
  if (ctrl.IsWindow()) return;
  for (const DlgItemTemplate& item : dlg->m_tpl.items) {
    if (item.id == id) {
      dlg->CreateTemplateControl(item, ctrl);
      dlg->m_boundIds.push_back(id);
      return;
    }
  }
}

void DDX_Radio(CDataExchange* pDX, int firstId, int& value) {
  CDialog* dlg = pDX->m_pDlgWnd;
  const auto& items = dlg->Template().items;
  auto first = std::find_if(items.begin(), items.end(), [&](const DlgItemTemplate& i) { return i.id == firstId; });
  if (first == items.end()) return;
  // The group: this button and the radio buttons after it up to the next one that starts a group.
  std::vector<CCheckButton*> group;
  for (auto it = first; it != items.end(); ++it) {
    if (it != first && (it->style & WS_GROUP)) break;
    auto* b = dynamic_cast<CCheckButton*>(dlg->TemplateControl(it->id));
    if (!b || !b->IsRadio()) break;
    group.push_back(b);
  }
  if (pDX->m_bSaveAndValidate) {
    value = -1;
    for (size_t i = 0; i < group.size(); ++i)
      if (group[i]->GetCheck() == BST_CHECKED) value = static_cast<int>(i);
    return;
  }
  for (size_t i = 0; i < group.size(); ++i)
    if (static_cast<int>(i) == value) group[i]->SetCheck(BST_CHECKED);
}

void DDX_Check(CDataExchange* pDX, int id, int& value) {
  auto* b = dynamic_cast<CCheckButton*>(pDX->m_pDlgWnd->TemplateControl(id));
  if (!b) return;
  if (pDX->m_bSaveAndValidate) value = b->GetCheck();
  else b->SetCheck(value ? BST_CHECKED : BST_UNCHECKED);
}

void DDX_Text(CDataExchange* pDX, int id, std::string& value) {
  auto* e = dynamic_cast<CEdit*>(pDX->m_pDlgWnd->TemplateControl(id));
  if (!e) return;
  if (pDX->m_bSaveAndValidate) value = e->GetWindowText();
  else e->SetWindowText(value);
}

CDialog::CDialog(const DlgTemplate& tpl, CWnd* parent) : m_tpl(tpl), m_pParentWnd(parent) {}

CDialog::~CDialog() {
  if (m_pLoop) {
    g_main_loop_quit(m_pLoop->loop);
  }
}

void CDialog::CreateTemplateControl(const DlgItemTemplate& item, CWnd& ctrl) {
  RECT rc = MapDialogRect(m_tpl, item.x, item.y, item.cx, item.cy);
  if (auto* native = dynamic_cast<CNativeCtrl*>(&ctrl)) {
    native->Create(this, rc, item.id, item.style | WS_CHILD);
    native->SetFont(GetFont(), FALSE);
    FitControlToTemplate(*native);
    native->PreSubclassWindow();
    return;
  }
  ctrl.CreateChild(this, rc, item.id, item.style | WS_CHILD);
  ctrl.SetFont(GetFont(), FALSE);
  ctrl.SetWindowText(item.text ? item.text : "");
  ctrl.PreSubclassWindow();
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
  CDataExchange dx;
  dx.m_pDlgWnd = this;
  dx.m_bSaveAndValidate = bSaveAndValidate;
  DoDataExchange(&dx);
  return TRUE;
}

std::unique_ptr<CWnd> CDialog::CreateDefaultControl(const DlgItemTemplate& item) {
  std::string cls = item.className ? item.className : "";
  DWORD type = item.style & BS_TYPEMASK;
  if (cls == "BUTTON" && (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
                          type == BS_AUTORADIOBUTTON)) {
    // A radio button joins the group of the radio button just before it in the template.
    CCheckButton* groupWith = nullptr;
    if (!(item.style & WS_GROUP)) {
      for (auto it = m_tpl.items.begin(); it != m_tpl.items.end() && &*it != &item; ++it)
        groupWith = dynamic_cast<CCheckButton*>(GetDlgItem(it->id));
    }
    auto b = std::make_unique<CCheckButton>();
    b->Create(this, MapDialogRect(m_tpl, item.x, item.y, item.cx, item.cy), item.id, item.style,
              item.text ? item.text : "", groupWith);
    b->SetFont(GetFont(), FALSE);
    FitControlToTemplate(*b);
    return b;
  }
  std::unique_ptr<CWnd> ctrl;
  if (cls == "BUTTON") ctrl = std::make_unique<CButton>();
  else if (cls == "STATIC") ctrl = std::make_unique<CStatic>();
  else if (cls == "SysTabControl32") ctrl = std::make_unique<CTabCtrl>();
  else if (cls == "EDIT") ctrl = std::make_unique<CEdit>();
  else if (cls == "SysListView32") ctrl = std::make_unique<CListCtrl>();
  else if (cls == "msctls_progress32") ctrl = std::make_unique<CProgressCtrl>();
  else ctrl = std::make_unique<CWnd>();
  CreateTemplateControl(item, *ctrl);
  return ctrl;
}

CWnd* CDialog::TemplateControl(int id) {
  if (CWnd* existing = GetDlgItem(id)) return existing;
  if (id == -1 || !IsWindow()) return nullptr;
  for (const DlgItemTemplate& item : m_tpl.items) {
    if (item.id != id) continue;
    m_ownedControls.push_back(CreateDefaultControl(item));
    m_boundIds.push_back(id);
    return m_ownedControls.back().get();
  }
  return nullptr;
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  for (const DlgItemTemplate& item : m_tpl.items) {
    if (std::find(m_boundIds.begin(), m_boundIds.end(), item.id) != m_boundIds.end() && item.id != -1)
      continue;
    m_ownedControls.push_back(CreateDefaultControl(item));
  }
  return TRUE;
}

intptr_t CDialog::DoModal() {
  m_bEnded = false;
  m_nResult = -1;
  // A template gives the client area; the window adds its frame around it.
  RECT client = MapDialogRect(m_tpl, m_tpl.x, m_tpl.y, m_tpl.cx, m_tpl.cy);
  bool ownFrame = (m_tpl.style & WS_THICKFRAME) != 0;
  RECT rc = client;
  if (ownFrame) {
    rc.right += CWndImpl::kFrameLeft + CWndImpl::kFrameRight;
    rc.bottom += CWndImpl::kFrameTop + CWndImpl::kFrameBottom;
  }
  // A dialog without a parent belongs to the innermost dialog running on the screen (the main
  // window, for the dialogs it opens), as the system gives such a dialog the main window.
  CWnd* owner = m_pParentWnd;
  if (!owner) {
    for (auto it = ModalDialogs().rbegin(); it != ModalDialogs().rend() && !owner; ++it)
      if ((*it)->IsWindow() && (*it)->IsWindowVisible()) owner = *it;
  }
  GtkWindow* ownerWin = owner ? ToplevelOf(owner) : nullptr;
  if (!ownFrame) {
    // Centred on its owner while that is on the screen, else on the screen; the template's own
    // position is not used.
    RECT on = ownerWin && gtk_widget_get_visible(GTK_WIDGET(ownerWin)) ? ToplevelScreenRect(owner) : GetWorkArea();
    rc = CenteredRect(SIZE{client.Width(), client.Height()}, on, GetWorkArea());
  }
  if (!CreateToplevelWidget(this, m_tpl.title ? m_tpl.title : "", rc, m_tpl.style & ~WS_VISIBLE))
    return -1;
  Impl()->parent = nullptr;
  m_font.CreateFont(-TemplateFontPixels(m_tpl.pointSize), 400, false, false, m_tpl.fontFace ? m_tpl.fontFace : "");
  SetFont(&m_font, FALSE);
  GtkWindow* win = GTK_WINDOW(WidgetOf(this));
  if (ownerWin) {
    gtk_window_set_transient_for(win, ownerWin);
    gtk_window_set_modal(win, TRUE);
  }
  if (!ownFrame) {
    // The client area is the template's size, no more: the toolkit sizes a window that cannot
    // be resized by what it holds. The position given is that of the client area itself, so a
    // window manager puts its frame around it rather than there.
    gtk_widget_set_size_request(ClientAreaOf(this), client.Width(), client.Height());
    gtk_window_set_resizable(win, FALSE);
    gtk_window_set_gravity(win, GDK_GRAVITY_STATIC);
  }
  // A new window learns its size and place before its initialisation, as on creation.
  RECT c = GetClientRect();
  SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.Width(), c.Height()));
  if (IsWindow()) SendMessage(WM_MOVE, 0, MAKELPARAM(rc.left, rc.top));
  if (IsWindow()) SendMessage(WM_INITDIALOG, 0, 0);
  if (IsWindow() && !m_bEnded) {
    // The windows beneath stop hearing the pointer now; a hover there ends.
    EndPointerHovers();
    ShowWindow(SW_SHOW);
    ModalLoop loop;
    loop.loop = g_main_loop_new(nullptr, FALSE);
    m_pLoop = &loop;
    ModalDialogs().push_back(this);
    Impl()->onDestroyed = [this] {
      if (m_pLoop) g_main_loop_quit(m_pLoop->loop);
    };
    if (IsWindow() && !m_bEnded) g_main_loop_run(loop.loop);
    ModalDialogs().erase(std::find(ModalDialogs().begin(), ModalDialogs().end(), this));
    m_pLoop = nullptr;
    if (IsWindow()) Impl()->onDestroyed = nullptr;
    g_main_loop_unref(loop.loop);
  }
  m_bInModal = false;
  if (IsWindow()) DestroyWindow();
  EndWebViewHoversAwayFromPointer();
  return m_nResult;
}

void CDialog::EndDialog(int result) {
  m_nResult = result;
  m_bEnded = true;
  if (m_pLoop) g_main_loop_quit(m_pLoop->loop);
}

void CDialog::OnOK() {
  UpdateData(TRUE);
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

LRESULT CDialog::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      return OnInitDialog();
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        OnOK();
        return 0;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        OnCancel();
        return 0;
      }
      break;
    case WM_CLOSE:
      SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_RETURN) {
        SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return 0;
      }
      if (wParam == VK_ESCAPE) {
        SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return 0;
      }
      break;
    default:
      break;
  }
  return CWnd::WindowProc(msg, wParam, lParam);
}

LRESULT CDialog::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_ERASEBKGND) {
    // The dialog background: the brush the dialog answers for itself, else the face colour.
    CDC* dc = DCFromWParam(wParam);
    auto* brush = reinterpret_cast<CBrush*>(SendMessage(WM_CTLCOLOR, wParam, reinterpret_cast<LPARAM>(this)));
    RECT rc = GetClientRect();
    if (brush) dc->FillRect(rc, brush);
    else dc->FillSolidRect(rc, RGB(240, 240, 240));
    return 1;
  }
  return CWnd::DefWindowProc(msg, wParam, lParam);
}

// Dialogs from templates: dialog units become pixels with the template font's metrics, the
// controls are created at their converted rectangles, and DoModal runs a nested main loop.
#include "platform/dialog.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <map>

#include "platform/controls.h"
#include "platform/gui/wnd_gtk.h"
#include "platform/gui/wnd_private.h"

struct CDialog::ModalLoop {
  GMainLoop* loop = nullptr;
};

SIZE DialogBaseUnits(const char* fontFace, int pointSize) {
  static std::map<std::pair<std::string, int>, SIZE> cache;
  auto key = std::make_pair(std::string(fontFace ? fontFace : ""), pointSize);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  // The template's point size at the 96 dots per inch the layout was made for.
  int px = std::max(1, (pointSize * 96 + 36) / 72);
  PangoFontMap* map = pango_cairo_font_map_get_default();
  PangoContext* ctx = pango_font_map_create_context(map);
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, key.first.empty() ? "sans-serif" : key.first.c_str());
  pango_font_description_set_absolute_size(desc, px * PANGO_SCALE);
  // Whether the machine has the template's face itself, not a stand-in for it.
  bool haveFace = false;
  if (PangoFont* font = pango_context_load_font(ctx, desc)) {
    PangoFontDescription* got = pango_font_describe(font);
    const char* family = pango_font_description_get_family(got);
    haveFace = family && g_ascii_strcasecmp(family, key.first.c_str()) == 0;
    pango_font_description_free(got);
    g_object_unref(font);
  }
  SIZE base{(px + 1) / 2, px};
  if (haveFace) {
    PangoLayout* layout = pango_layout_new(ctx);
    pango_layout_set_font_description(layout, desc);
    pango_layout_set_text(layout, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", -1);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    PangoFontMetrics* metrics = pango_context_get_metrics(ctx, desc, nullptr);
    int height = PANGO_PIXELS(pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics));
    pango_font_metrics_unref(metrics);
    g_object_unref(layout);
    // The average width of the letters, rounded as the system rounds it.
    base = {(w / 26 + 1) / 2, height > 0 ? height : px};
  }
  // Without the face (the Chinese system faces are not on this platform) the cells of the CJK
  // faces the templates were drawn with are used: Latin letters half an em wide, lines one em
  // high. Stand-in faces have wider letters and taller lines, which would make every dialog
  // larger than it was laid out.
  pango_font_description_free(desc);
  g_object_unref(ctx);
  cache[key] = base;
  return base;
}

RECT MapDialogRect(const DlgTemplate& tpl, int x, int y, int cx, int cy) {
  SIZE b = DialogBaseUnits(tpl.fontFace, tpl.pointSize);
  int l = x * b.cx / 4, t = y * b.cy / 8;
  return {l, t, l + cx * b.cx / 4, t + cy * b.cy / 8};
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
    native->PreSubclassWindow();
    return;
  }
  ctrl.CreateChild(this, rc, item.id, item.style | WS_CHILD);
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
  if (!CreateToplevelWidget(this, m_tpl.title ? m_tpl.title : "", rc, m_tpl.style & ~WS_VISIBLE))
    return -1;
  Impl()->parent = nullptr;
  GtkWindow* win = GTK_WINDOW(WidgetOf(this));
  if (m_pParentWnd && ToplevelOf(m_pParentWnd)) {
    gtk_window_set_transient_for(win, ToplevelOf(m_pParentWnd));
    gtk_window_set_modal(win, TRUE);
    gtk_window_set_position(win, GTK_WIN_POS_CENTER_ON_PARENT);
  } else if (!ownFrame) {
    gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  }
  if (!ownFrame) gtk_window_set_resizable(win, FALSE);
  // A new window learns its size and place before its initialisation, as on creation.
  RECT c = GetClientRect();
  SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.Width(), c.Height()));
  if (IsWindow()) SendMessage(WM_MOVE, 0, MAKELPARAM(rc.left, rc.top));
  if (IsWindow()) SendMessage(WM_INITDIALOG, 0, 0);
  if (IsWindow() && !m_bEnded) {
    ShowWindow(SW_SHOW);
    ModalLoop loop;
    loop.loop = g_main_loop_new(nullptr, FALSE);
    m_pLoop = &loop;
    Impl()->onDestroyed = [this] {
      if (m_pLoop) g_main_loop_quit(m_pLoop->loop);
    };
    if (IsWindow() && !m_bEnded) g_main_loop_run(loop.loop);
    m_pLoop = nullptr;
    if (IsWindow()) Impl()->onDestroyed = nullptr;
    g_main_loop_unref(loop.loop);
  }
  m_bInModal = false;
  if (IsWindow()) DestroyWindow();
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

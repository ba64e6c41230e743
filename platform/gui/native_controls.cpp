// The controls that are toolkit widgets: the report list (a tree view over a list store), the
// single-line edit (an entry) and the progress bar.
#include <algorithm>
#include <utility>
#include <vector>

#include "platform/controls.h"
#include "platform/gui/wnd_gtk.h"
#include "platform/gui/wnd_private.h"

namespace {

// A list store's column types are settled when it is made, so this many text columns exist from
// the start. InsertColumn refuses a further one, and the item text methods take it as the bound of
// a subitem, whether or not a heading has been added for that column.
constexpr int kMaxColumns = 8;

// The list's widget is the scrolled window and the tree is its one child. Null until the widget
// exists, which the callers take as an empty list or a failure.
GtkTreeView* TreeOf(const CWnd* list) {
  GtkWidget* scroller = WidgetOf(list);
  if (!scroller) return nullptr;
  return GTK_TREE_VIEW(gtk_bin_get_child(GTK_BIN(scroller)));
}

GtkListStore* StoreOf(const CWnd* list) {
  GtkTreeView* tree = TreeOf(list);
  return tree ? GTK_LIST_STORE(gtk_tree_view_get_model(tree)) : nullptr;
}

// Turns a row number into the store's iterator. `iter` may be used only after true: a negative
// number, one past the last row or a list without a widget gives false.
bool RowIter(const CWnd* list, int item, GtkTreeIter* iter) {
  GtkListStore* store = StoreOf(list);
  return store && item >= 0 && gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(store), iter, nullptr, item);
}

// Enter in an edit confirms the dialog, as it does elsewhere in the dialog; the entry would
// otherwise keep the key to itself.
void OnEntryActivate(GtkEntry*, gpointer data) {
  CWnd* self = static_cast<CWndImpl*>(data)->owner;
  if (CWnd* top = self->GetTopLevelParent()) DeliverInput(top, WM_KEYDOWN, VK_RETURN, 0);
}

}  // namespace

// ---- list ---------------------------------------------------------------------------------------

BOOL CListCtrl::Create(CWnd* parent, const RECT& rc, int id, DWORD style) {
  GType types[kMaxColumns];
  std::fill(std::begin(types), std::end(types), G_TYPE_STRING);
  GtkListStore* store = gtk_list_store_newv(kMaxColumns, types);
  GtkWidget* tree = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
  // The tree view holds its own reference, so the one from the creation is given up and the store
  // goes when the tree does.
  g_object_unref(store);
  gtk_tree_view_set_headers_clickable(GTK_TREE_VIEW(tree), FALSE);
  gtk_tree_selection_set_mode(gtk_tree_view_get_selection(GTK_TREE_VIEW(tree)), GTK_SELECTION_MULTIPLE);
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_IN);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
  gtk_container_add(GTK_CONTAINER(scroller), tree);
  gtk_widget_show(tree);
  Impl()->style = style | WS_CHILD;
  if (!AttachChildWidget(this, parent, scroller, rc, id)) return FALSE;
  if (!(style & WS_VISIBLE)) gtk_widget_hide(scroller);
  return TRUE;
}

DWORD CListCtrl::SetExtendedStyle(DWORD exStyle) { return std::exchange(m_dwExStyle, exStyle); }

// The count of columns so far serves as the new column's place in the tree and as the store column
// it draws. This keeps a heading's number equal to the subitem number of its texts. A negative
// width leaves the column to GTK's own sizing.
int CListCtrl::InsertColumn(int col, const std::string& heading, int, int width) {
  GtkTreeView* tree = TreeOf(this);
  int index = GetColumnCount();
  if (!tree || index >= kMaxColumns) return -1;
  (void)col;  // columns are only ever appended here
  GtkCellRenderer* cell = gtk_cell_renderer_text_new();
  g_object_set(cell, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
  GtkTreeViewColumn* column = gtk_tree_view_column_new_with_attributes(heading.c_str(), cell, "text", index, nullptr);
  gtk_tree_view_column_set_resizable(column, TRUE);
  if (width >= 0) {
    gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
    gtk_tree_view_column_set_fixed_width(column, width);
  }
  gtk_tree_view_append_column(tree, column);
  m_headings.push_back(heading);
  m_widths.push_back(width);
  return index;
}

std::string CListCtrl::GetColumnHeading(int col) const {
  return col >= 0 && col < GetColumnCount() ? m_headings[static_cast<size_t>(col)] : std::string();
}

int CListCtrl::GetColumnWidth(int col) const {
  GtkTreeView* tree = TreeOf(this);
  if (!tree || col < 0 || col >= GetColumnCount()) return 0;
  GtkTreeViewColumn* column = gtk_tree_view_get_column(tree, col);
  return column ? gtk_tree_view_column_get_fixed_width(column) : 0;
}

int CListCtrl::InsertItem(int index, const std::string& text) {
  GtkListStore* store = StoreOf(this);
  if (!store) return -1;
  // A number outside the list is brought to the nearer end: with 3 rows, 99 appends as row 3 and
  // -5 inserts at row 0. The caller gets the row really used.
  index = std::clamp(index, 0, GetItemCount());
  GtkTreeIter iter;
  gtk_list_store_insert_with_values(store, &iter, index, 0, text.c_str(), -1);
  return index;
}

BOOL CListCtrl::SetItemText(int item, int subItem, const std::string& text) {
  GtkTreeIter iter;
  if (subItem < 0 || subItem >= kMaxColumns || !RowIter(this, item, &iter)) return FALSE;
  gtk_list_store_set(StoreOf(this), &iter, subItem, text.c_str(), -1);
  return TRUE;
}

std::string CListCtrl::GetItemText(int item, int subItem) const {
  GtkTreeIter iter;
  if (subItem < 0 || subItem >= kMaxColumns || !RowIter(this, item, &iter)) return {};
  gchar* text = nullptr;
  // The model gives out a copy, which must be freed. A cell that was never set gives null and
  // reads as "".
  gtk_tree_model_get(GTK_TREE_MODEL(StoreOf(this)), &iter, subItem, &text, -1);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

int CListCtrl::GetItemCount() const {
  GtkListStore* store = StoreOf(this);
  return store ? gtk_tree_model_iter_n_children(GTK_TREE_MODEL(store), nullptr) : 0;
}

BOOL CListCtrl::DeleteItem(int item) {
  GtkTreeIter iter;
  if (!RowIter(this, item, &iter)) return FALSE;
  // The tree view selects the row that takes the cursor's place when the cursor row goes; a
  // list control leaves the selection of the other rows as it was.
  std::vector<int> selected;
  // The selection is noted before the removal, in the numbers the rows will have after it. With
  // rows 1, 3 and 4 selected, deleting row 3 notes 1 and 3, as the old row 4 moves up.
  for (int i = GetNextItem(-1, LVNI_SELECTED); i >= 0; i = GetNextItem(i, LVNI_SELECTED))
    if (i != item) selected.push_back(i < item ? i : i - 1);
  gtk_list_store_remove(StoreOf(this), &iter);
  GtkTreeSelection* selection = gtk_tree_view_get_selection(TreeOf(this));
  // Clears what the tree view may have selected on its own before the noted rows are selected
  // again.
  gtk_tree_selection_unselect_all(selection);
  for (int i : selected) SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
  return TRUE;
}

// The search begins after `start`, so -1 begins at the first row, and passing each result back in
// walks the whole list. With rows 1 and 4 selected, a start of 1 gives 4, and a start of 4 gives
// -1. Without LVNI_SELECTED the next row is the answer, selected or not.
int CListCtrl::GetNextItem(int start, int flags) const {
  GtkTreeView* tree = TreeOf(this);
  if (!tree) return -1;
  GtkTreeSelection* selection = gtk_tree_view_get_selection(tree);
  int count = GetItemCount();
  for (int i = std::max(start + 1, 0); i < count; ++i) {
    if (!(flags & LVNI_SELECTED)) return i;
    GtkTreeIter iter;
    if (RowIter(this, i, &iter) && gtk_tree_selection_iter_is_selected(selection, &iter)) return i;
  }
  return -1;
}

int CListCtrl::GetSelectedCount() const {
  GtkTreeView* tree = TreeOf(this);
  return tree ? gtk_tree_selection_count_selected_rows(gtk_tree_view_get_selection(tree)) : 0;
}

BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask) {
  GtkTreeIter iter;
  // Selection is the only state handled: a mask without it changes nothing and returns FALSE.
  if (!(mask & LVIS_SELECTED) || !RowIter(this, item, &iter)) return FALSE;
  GtkTreeSelection* selection = gtk_tree_view_get_selection(TreeOf(this));
  if (state & LVIS_SELECTED) gtk_tree_selection_select_iter(selection, &iter);
  else gtk_tree_selection_unselect_iter(selection, &iter);
  return TRUE;
}

// ---- edit ---------------------------------------------------------------------------------------

BOOL CEdit::Create(CWnd* parent, const RECT& rc, int id, DWORD style) {
  GtkWidget* w = nullptr;
  bool readOnly = style & ES_READONLY;
  // The two kinds of edit are different widgets, a text view inside a scrolled window or a bare
  // entry. EditBuffer later tells them apart by the widget's type, not by the style, so a change
  // of the outer widget here must be matched there.
  if (style & ES_MULTILINE) {
    w = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(w), GTK_SHADOW_IN);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(w), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    GtkWidget* view = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(view), !readOnly);
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(view), !readOnly);
    gtk_container_add(GTK_CONTAINER(w), view);
    gtk_widget_show(view);
  } else {
    w = gtk_entry_new();
    gtk_editable_set_editable(GTK_EDITABLE(w), !readOnly);
  }
  Impl()->style = style | WS_CHILD;
  if (!AttachChildWidget(this, parent, w, rc, id)) return FALSE;
  // Only the entry has this signal; in a text view Enter starts a new line.
  if (GTK_IS_ENTRY(w)) ConnectTracked(Impl(), w, "activate", G_CALLBACK(OnEntryActivate));
  if (!(style & WS_VISIBLE)) gtk_widget_hide(w);
  return TRUE;
}

namespace {
// The text of a multi-line edit; nullptr for a one-line edit.
GtkTextBuffer* EditBuffer(const CWnd* edit) {
  GtkWidget* w = WidgetOf(edit);
  if (!w || !GTK_IS_SCROLLED_WINDOW(w)) return nullptr;
  return gtk_text_view_get_buffer(GTK_TEXT_VIEW(gtk_bin_get_child(GTK_BIN(w))));
}
}  // namespace

void CEdit::SetWindowText(const std::string& text) {
  // The base is given the text as well, since GetWindowText answers from there while the edit has
  // no widget.
  CWnd::SetWindowText(text);
  if (GtkTextBuffer* b = EditBuffer(this)) gtk_text_buffer_set_text(b, text.c_str(), static_cast<gint>(text.size()));
  else if (GtkWidget* w = WidgetOf(this)) gtk_entry_set_text(GTK_ENTRY(w), text.c_str());
}

std::string CEdit::GetWindowText() const {
  if (GtkTextBuffer* b = EditBuffer(this)) {
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(b, &start, &end);
    gchar* s = gtk_text_buffer_get_text(b, &start, &end, FALSE);
    std::string text = s ? s : "";
    g_free(s);
    return text;
  }
  GtkWidget* w = WidgetOf(this);
  return w ? gtk_entry_get_text(GTK_ENTRY(w)) : CWnd::GetWindowText();
}

bool CEdit::IsReadOnly() const { return (GetStyle() & ES_READONLY) != 0; }

// ---- progress bar -------------------------------------------------------------------------------

BOOL CProgressCtrl::Create(CWnd* parent, const RECT& rc, int id, DWORD style) {
  GtkWidget* bar = gtk_progress_bar_new();
  Impl()->style = style | WS_CHILD;
  if (!AttachChildWidget(this, parent, bar, rc, id)) return FALSE;
  if (!(style & WS_VISIBLE)) gtk_widget_hide(bar);
  // A range or position set before the widget existed could not be drawn then, so it is drawn now.
  Show();
  return TRUE;
}

void CProgressCtrl::Show() {
  GtkWidget* w = WidgetOf(this);
  if (!w) return;
  // An empty or reversed range would give a zero or negative divisor, so 1 stands in. Range 0 to
  // 200 at position 50 gives a fraction of 0.25; the clamp keeps to the 0 to 1 that GTK accepts.
  double span = m_nUpper > m_nLower ? m_nUpper - m_nLower : 1;
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(w), std::clamp((m_nPos - m_nLower) / span, 0.0, 1.0));
}

void CProgressCtrl::SetRange(int lower, int upper) {
  m_nLower = lower;
  m_nUpper = upper;
  // The position is pulled into the new range: 80 becomes 50 when 0 to 100 shrinks to 0 to 50. The
  // bounds are sorted first because std::clamp requires its low bound not to exceed the high one.
  m_nPos = std::clamp(m_nPos, std::min(lower, upper), std::max(lower, upper));
  Show();
}

namespace {
constexpr UINT_PTR kPulseTimer = 1;
}

void CProgressCtrl::SetMarquee(bool on, UINT intervalMs) {
  // Asking for the present state does nothing, so a repeated start keeps the running timer and its
  // interval.
  if (on == m_bMarquee) return;
  m_bMarquee = on;
  if (on) {
    SetTimer(kPulseTimer, intervalMs ? intervalMs : 100);
    // The first step is made at once rather than one interval later.
    if (GtkWidget* w = WidgetOf(this)) gtk_progress_bar_pulse(GTK_PROGRESS_BAR(w));
  } else {
    KillTimer(kPulseTimer);
    // Setting a fraction takes GTK's bar out of its pulsing mode and brings back the position kept
    // meanwhile.
    Show();
  }
}

int CProgressCtrl::SetPos(int pos) {
  // The marquee ends first, or its next tick would set the bar pulsing again over the position
  // drawn below.
  SetMarquee(false);
  int prev = m_nPos;
  m_nPos = std::clamp(pos, std::min(m_nLower, m_nUpper), std::max(m_nLower, m_nUpper));
  Show();
  return prev;
}

LRESULT CProgressCtrl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case PBM_SETPOS:
      // Going through the signed type keeps a negative position negative.
      return SetPos(static_cast<int>(static_cast<intptr_t>(wParam)));
    case PBM_SETRANGE:
      // Both bounds travel in one parameter, 16 bits each, the lower in the low word: 0x00640000
      // means 0 to 100. Bounds below 0 or above 65535 need a direct call of SetRange.
      SetRange(LOWORD(static_cast<uintptr_t>(lParam)), HIWORD(static_cast<uintptr_t>(lParam)));
      return 0;
    case PBM_GETPOS:
      return m_nPos;
    case PBM_SETMARQUEE:
      SetMarquee(wParam != 0, static_cast<UINT>(lParam));
      return TRUE;
    case WM_TIMER:
      // Ticks of other timers, and one that arrives after the marquee has ended, go on to the base
      // class.
      if (wParam == kPulseTimer && m_bMarquee) {
        if (GtkWidget* w = WidgetOf(this)) gtk_progress_bar_pulse(GTK_PROGRESS_BAR(w));
        return 0;
      }
      break;
    default:
      break;
  }
  return CNativeCtrl::WindowProc(msg, wParam, lParam);
}

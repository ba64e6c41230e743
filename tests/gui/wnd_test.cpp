// The window layer on the real toolkit: messages posted from other threads, the subclass hook
// chain, timers that restart, show states, the own-frame geometry mapping, modal dialogs from
// templates with Enter and Escape, drawing with the mask colour, and the clipboard.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/controls.h"
#include "platform/dc.h"
#include "platform/desktop.h"
#include "platform/dialog.h"
#include "platform/gui/wnd_gtk.h"
#include "platform/wnd.h"
#include "tests/support/wait.h"

namespace {


class Recorder : public CWnd {
 public:
  std::vector<std::pair<UINT, WPARAM>> got;
  std::vector<std::string> order;
  LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
    if (msg >= WM_USER || msg == WM_TIMER || msg == WM_NCDESTROY) {
      got.emplace_back(msg, w);
      order.push_back("window");
    }
    return CWnd::WindowProc(msg, w, l);
  }
};

class Hook : public CWndHook {
 public:
  Hook(std::string name, std::vector<std::string>* log, bool consume = false)
      : m_name(std::move(name)), m_log(log), m_consume(consume) {}
  LRESULT HookProc(CWnd* wnd, UINT msg, WPARAM w, LPARAM l) override {
    if (msg == WM_USER + 1) {
      m_log->push_back(m_name);
      if (m_consume) return 42;
    }
    return CallNext(wnd, msg, w, l);
  }
  void OnHookReleased(CWnd*) override { released = true; }
  bool released = false;

 private:
  std::string m_name;
  std::vector<std::string>* m_log;
  bool m_consume;
};

class WndTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(InitWindowing()); }
};

TEST_F(WndTest, MessagesPostedFromOtherThreadsArriveInOrderOnTheInterfaceThread) {
  Recorder w;
  ASSERT_TRUE(w.CreateTopLevel("post", RECT{0, 0, 200, 100}, 0));
  constexpr int kEach = 500;
  std::thread a([&] { for (int i = 0; i < kEach; ++i) w.PostMessage(WM_USER + 10, i); });
  std::thread b([&] { for (int i = 0; i < kEach; ++i) CWnd::PostMessageTo(w.GetSafeHwnd(), WM_USER + 11, i); });
  a.join();
  b.join();
  ASSERT_TRUE(WaitFor([&] { return w.got.size() >= 2 * kEach; }));
  int nextA = 0, nextB = 0;
  for (auto [msg, wp] : w.got) {
    if (msg == WM_USER + 10) {
      EXPECT_EQ(static_cast<int>(wp), nextA++);
    }
    if (msg == WM_USER + 11) {
      EXPECT_EQ(static_cast<int>(wp), nextB++);
    }
  }
  EXPECT_EQ(nextA, kEach);
  EXPECT_EQ(nextB, kEach);
  // A message posted to a window that is gone by the time it is dispatched is dropped.
  uintptr_t h = w.GetSafeHwnd();
  CWnd::PostMessageTo(h, WM_USER + 12);
  w.DestroyWindow();
  WaitFor([] { return false; }, 100);
  EXPECT_EQ(std::count_if(w.got.begin(), w.got.end(), [](auto& m) { return m.first == WM_USER + 12; }), 0);
}

// A worker posting steadily (download progress) must not keep the window from painting: a
// repaint asked for by a handler while thousands of posted messages wait is done before they
// have all been delivered, and the messages still arrive in order. A handler that runs a nested loop keeps
// receiving the messages posted after its own.
TEST_F(WndTest, PostedMessagesLeaveRoomForPaintingAndReachNestedLoops) {
  constexpr long kTotal = 1000000, kRepaintAt = 1000;
  struct Painter : CWnd {
    std::atomic<bool> painted{false};
    bool watching = false;
    long delivered = 0, deliveredAtPaint = -1, outOfOrder = 0;
    bool markerSeen = false, nestedGotLater = false;
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
      if (msg == WM_PAINT) {
        if (watching && deliveredAtPaint < 0) deliveredAtPaint = delivered;
        painted = true;
      } else if (msg == WM_USER + 20) {
        if (static_cast<long>(w) != delivered) ++outOfOrder;
        ++delivered;
        if (delivered == kRepaintAt) {
          watching = true;
          Invalidate();
        }
      } else if (msg == WM_USER + 21) {
        markerSeen = true;
      } else if (msg == WM_USER + 22) {
        // A modal loop started by a handler, as a dialog's would be.
        nestedGotLater = PumpMessagesUntil([&] { return markerSeen; }, 5000);
      }
      return CWnd::WindowProc(msg, w, l);
    }
  } w;
  ASSERT_TRUE(w.CreateTopLevel("paint", RECT{0, 0, 200, 100}, WS_VISIBLE));
  ASSERT_TRUE(WaitFor([&] { return w.painted.load(); }));

  // The worker's whole burst waits in the queue (this thread runs no loop meanwhile) when the
  // handler of an early message asks for the repaint.
  std::thread worker([&] {
    for (long i = 0; i < kTotal; ++i) w.PostMessage(WM_USER + 20, static_cast<WPARAM>(i));
    w.PostMessage(WM_USER + 21);
  });
  worker.join();
  EXPECT_TRUE(WaitFor([&] { return w.markerSeen; }, 120000));
  EXPECT_GE(w.deliveredAtPaint, 0) << "no paint while the messages were delivered";
  EXPECT_LT(w.deliveredAtPaint, kTotal) << "the paint waited for the whole queue";
  EXPECT_EQ(w.delivered, kTotal);
  EXPECT_EQ(w.outOfOrder, 0);

  w.markerSeen = false;
  w.PostMessage(WM_USER + 22);
  w.PostMessage(WM_USER + 21);
  EXPECT_TRUE(WaitFor([&] { return w.markerSeen; }));
  EXPECT_TRUE(w.nestedGotLater) << "the nested loop did not receive the later message";
}

TEST_F(WndTest, HooksRunNewestFirstPassOnAndAreReleasedAtDestruction) {
  Recorder w;
  ASSERT_TRUE(w.CreateTopLevel("hooks", RECT{0, 0, 200, 100}, 0));
  Hook older("older", &w.order), newer("newer", &w.order);
  w.AddHook(&older);
  w.AddHook(&newer);
  w.SendMessage(WM_USER + 1);
  EXPECT_EQ(w.order, (std::vector<std::string>{"newer", "older", "window"}));
  // The older one removed first: the newer still works and passes on to the window.
  w.order.clear();
  w.RemoveHook(&older);
  w.SendMessage(WM_USER + 1);
  EXPECT_EQ(w.order, (std::vector<std::string>{"newer", "window"}));
  // A hook that answers itself keeps the message from the window.
  Hook eater("eater", &w.order, true);
  w.AddHook(&eater);
  w.order.clear();
  EXPECT_EQ(w.SendMessage(WM_USER + 1), 42);
  EXPECT_EQ(w.order, (std::vector<std::string>{"eater"}));
  // Destroyed while hooked: every hook is released and the window's own procedure still sees
  // the end of its window.
  w.got.clear();
  w.DestroyWindow();
  EXPECT_TRUE(eater.released);
  EXPECT_TRUE(newer.released);
  EXPECT_FALSE(older.released);
  ASSERT_FALSE(w.got.empty());
  EXPECT_EQ(w.got.back().first, WM_NCDESTROY);
}

TEST_F(WndTest, SettingATimerAgainRestartsItsDelayAndKillStopsIt) {
  Recorder w;
  ASSERT_TRUE(w.CreateTopLevel("timer", RECT{0, 0, 200, 100}, 0));
  using Clock = std::chrono::steady_clock;
  w.SetTimer(2, 400);
  WaitFor([] { return false; }, 250);
  auto restarted = Clock::now();
  w.SetTimer(2, 400);
  ASSERT_TRUE(WaitFor([&] { return !w.got.empty(); }));
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - restarted).count();
  EXPECT_GE(elapsed, 390) << "the delay counts from the second SetTimer";
  EXPECT_EQ(w.got.front(), (std::pair<UINT, WPARAM>{WM_TIMER, 2}));
  EXPECT_TRUE(w.KillTimer(2));
  size_t n = w.got.size();
  WaitFor([] { return false; }, 600);
  EXPECT_EQ(w.got.size(), n);
  EXPECT_FALSE(w.KillTimer(2));
}

TEST_F(WndTest, ShowStates) {
  CWnd w;
  ASSERT_TRUE(w.CreateTopLevel("show", RECT{0, 0, 200, 100}, WS_VISIBLE));
  CWnd child;
  ASSERT_TRUE(child.CreateChild(&w, RECT{0, 0, 10, 10}, 7));
  EXPECT_TRUE(w.IsWindowVisible());
  EXPECT_TRUE(child.IsWindowVisible());
  EXPECT_EQ(w.GetDlgItem(7), &child);
  w.ShowWindow(SW_HIDE);
  EXPECT_FALSE(w.IsWindowVisible());
  EXPECT_FALSE(child.IsWindowVisible()) << "a child of a hidden window is not visible";
  w.ShowWindow(SW_MINIMIZE);
  EXPECT_TRUE(w.IsIconic());
  w.ShowWindow(SW_RESTORE);
  EXPECT_FALSE(w.IsIconic());
  EXPECT_TRUE(w.IsWindowVisible());
  child.ShowWindow(SW_HIDE);
  EXPECT_FALSE(child.IsWindowVisible());
}

TEST_F(WndTest, SelfFramedWindowIsItsVisibleRegionAndChildrenUseClientCoordinates) {
  CWnd w;
  ASSERT_TRUE(w.CreateTopLevel("frame", RECT{100, 50, 708, 476}, WS_VISIBLE | WS_THICKFRAME));
  RECT wr = w.GetWindowRect(), cr = w.GetClientRect();
  int cy = GetSystemMetrics(SM_CYSIZE);
  int B = (wr.Height() - cr.Height() - cy) / 2;
  EXPECT_EQ(B, 4);
  EXPECT_EQ(cr, (RECT{0, 0, 600, 400}));
  // The region of the frame arithmetic is exactly the real window.
  w.SetWindowRgn(RECT{4, B + cy + 1, wr.Width() - 4, wr.Height() - B}, TRUE);
  GtkWidget* top = WidgetOf(&w);
  auto real = [&] {
    int x = 0, y = 0;
    GdkWindow* gw = gtk_widget_get_window(top);
    if (!gw) return RECT{};
    gdk_window_get_origin(gw, &x, &y);
    return RECT{x, y, x + gdk_window_get_width(gw), y + gdk_window_get_height(gw)};
  };
  EXPECT_TRUE(WaitFor([&] { return real() == RECT{104, 73, 704, 472}; })) << real().left << "," << real().top;
  CWnd child;
  ASSERT_TRUE(child.CreateChild(&w, RECT{10, 20, 60, 40}, 5));
  POINT p{0, 0};
  child.ClientToScreen(&p);
  EXPECT_EQ(p.x, 100 + 4 + 10);
  EXPECT_EQ(p.y, 50 + 22 + 20);
  int cx = -1, cyy = -1;
  WaitFor([&] {
    gtk_widget_translate_coordinates(WidgetOf(&child), top, 0, 0, &cx, &cyy);
    return cx == 10 && cyy == 19;
  });
  EXPECT_EQ(cx, 10);
  EXPECT_EQ(cyy, 19) << "client row 0 lies just above the visible region";
  // Moving and resizing reports WM_SIZE with the client size.
  struct SizeRec : CWndHook {
    LRESULT HookProc(CWnd* wnd, UINT msg, WPARAM w, LPARAM l) override {
      if (msg == WM_SIZE) last = l;
      return CallNext(wnd, msg, w, l);
    }
    LPARAM last = 0;
  } rec;
  w.AddHook(&rec);
  w.MoveWindow(0, 0, 808, 626);
  EXPECT_EQ(rec.last, MAKELPARAM(800, 600));
  w.RemoveHook(&rec);
}

const DlgTemplate kTestDialog{
    900, 0x80C800C0, 0, 0, 0, 120, 60, "测试", "宋体", 9,
    {{IDOK, "BUTTON", "确定", 0x50010001, 0, 10, 40, 40, 14},
     {IDCANCEL, "BUTTON", "取消", 0x50010000, 0, 60, 40, 40, 14},
     {-1, "STATIC", "文字", 0x50000000, 0, 10, 10, 100, 10}}};

class TestDialog : public CDialog {
 public:
  TestDialog() : CDialog(kTestDialog, nullptr) {}
  std::function<void(TestDialog&)> onShown;
  int inits = 0;
  // The results the dialog's own handlers chose, in order. A later EndDialog overwrites the
  // result DoModal gives, so this is where an unwanted end shows.
  std::vector<int> ends;

 protected:
  void OnOK() override {
    ends.push_back(IDOK);
    CDialog::OnOK();
  }
  void OnCancel() override {
    ends.push_back(IDCANCEL);
    CDialog::OnCancel();
  }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    ++inits;
    g_idle_add([](gpointer p) -> gboolean {
      auto* d = static_cast<TestDialog*>(p);
      if (d->onShown) d->onShown(*d);
      return G_SOURCE_REMOVE;
    }, this);
    return TRUE;
  }
};

TEST_F(WndTest, ModalDialogsEndWithEnterEscapeAndTheirButtons) {
  struct Case {
    const char* name;
    std::function<void(TestDialog&)> act;
    intptr_t want;
    std::vector<int> ends;  // by the dialog's OK and Cancel handlers
  } cases[] = {
      {"Enter", [](TestDialog& d) { d.SendMessage(WM_KEYDOWN, VK_RETURN); }, IDOK, {IDOK}},
      {"Escape", [](TestDialog& d) { d.SendMessage(WM_KEYDOWN, VK_ESCAPE); }, IDCANCEL, {IDCANCEL}},
      {"close box", [](TestDialog& d) { d.SendMessage(WM_CLOSE); }, IDCANCEL, {IDCANCEL}},
      {"OK button clicked",
       [](TestDialog& d) {
         CWnd* ok = d.GetDlgItem(IDOK);
         ok->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
         ok->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
       },
       IDOK, {IDOK}},
      // The release outside is no click: nothing ends the dialog until the test does.
      {"Cancel pressed, released outside", [](TestDialog& d) {
         CWnd* c = d.GetDlgItem(IDCANCEL);
         c->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
         c->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(500, 2));
         c->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(500, 2));
         d.EndDialog(77);
       }, 77, {}},
      {"window destroyed", [](TestDialog& d) { d.DestroyWindow(); }, -1, {}},
  };
  for (auto& c : cases) {
    TestDialog dlg;
    dlg.onShown = c.act;
    EXPECT_EQ(dlg.DoModal(), c.want) << c.name;
    EXPECT_EQ(dlg.ends, c.ends) << c.name;
    EXPECT_EQ(dlg.inits, 1) << c.name;
    EXPECT_FALSE(dlg.IsWindow()) << c.name;
  }
  // Controls sit at their rectangles converted with the dialog base units.
  SIZE base = DialogBaseUnits("宋体", 9);
  RECT ok = MapDialogRect(kTestDialog, 10, 40, 40, 14);
  EXPECT_EQ(ok, (RECT{10 * base.cx / 4, 40 * base.cy / 8, 50 * base.cx / 4, 40 * base.cy / 8 + 14 * base.cy / 8}));
}

// A message box's buttons are worded as the program's other dialogs, and each answers as itself;
// a box closed without a button answers as its 取消, or its last button.
TEST_F(WndTest, MessageBoxesAnswerWithTheProgramsOwnButtons) {
  struct Case {
    UINT type;
    std::vector<std::string> labels;
    const char* press;  // nullptr: the box is closed
    int answer;
  } cases[] = {
      {MB_OK, {"确定"}, "确定", IDOK},
      {MB_OK, {"确定"}, nullptr, IDOK},
      {MB_OKCANCEL, {"确定", "取消"}, "确定", IDOK},
      {MB_OKCANCEL, {"确定", "取消"}, "取消", IDCANCEL},
      {MB_OKCANCEL, {"确定", "取消"}, nullptr, IDCANCEL},
      {MB_YESNO, {"是", "否"}, "是", IDYES},
      {MB_YESNO, {"是", "否"}, "否", IDNO},
      {MB_YESNO, {"是", "否"}, nullptr, IDNO},
      {MB_YESNOCANCEL, {"是", "否", "取消"}, "否", IDNO},
      {MB_YESNOCANCEL, {"是", "否", "取消"}, nullptr, IDCANCEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + (c.press ? c.press : "closed"));
    // The box runs a loop of its own: it is looked at and answered from a timer inside it.
    struct Seen {
      const Case* c;
      std::vector<std::string> labels;
      std::string caption;
    } seen{&c, {}, {}};
    g_timeout_add(20, [](gpointer data) -> gboolean {
      auto* seen = static_cast<Seen*>(data);
      GtkWidget* box = nullptr;
      GList* tops = gtk_window_list_toplevels();
      for (GList* l = tops; l; l = l->next)
        if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data))) box = GTK_WIDGET(l->data);
      g_list_free(tops);
      if (!box) return G_SOURCE_CONTINUE;
      seen->caption = gtk_window_get_title(GTK_WINDOW(box));
      GtkWidget* pressed = nullptr;
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      GList* buttons = gtk_container_get_children(GTK_CONTAINER(gtk_dialog_get_action_area(GTK_DIALOG(box))));
      G_GNUC_END_IGNORE_DEPRECATIONS
      for (GList* b = buttons; b; b = b->next) {
        if (!GTK_IS_BUTTON(b->data)) continue;
        seen->labels.push_back(gtk_button_get_label(GTK_BUTTON(b->data)));
        if (seen->c->press && seen->labels.back() == seen->c->press) pressed = GTK_WIDGET(b->data);
      }
      g_list_free(buttons);
      if (pressed) gtk_button_clicked(GTK_BUTTON(pressed));
      else gtk_window_close(GTK_WINDOW(box));
      return G_SOURCE_REMOVE;
    }, &seen);
    EXPECT_EQ(MessageBox(nullptr, "文字", "标题", c.type), c.answer);
    EXPECT_EQ(seen.labels, c.labels);
    EXPECT_EQ(seen.caption, "标题");
  }
}

TEST_F(WndTest, BitmapsStretchAndTheMaskColourBecomesTransparent) {
  CBitmap src;
  auto dc = CDC::ForBitmap(src, 4, 2);
  dc->FillSolidRect({0, 0, 2, 2}, RGB(255, 0, 255));
  dc->FillSolidRect({2, 0, 4, 2}, RGB(10, 20, 30));
  src.MakeTransparent(RGB(255, 0, 255));
  CBitmap dst;
  auto out = CDC::ForBitmap(dst, 8, 4);
  out->FillSolidRect({0, 0, 8, 4}, RGB(176, 226, 243));
  out->StretchBlt(0, 0, 8, 4, src, 0, 0, 4, 2);
  dc.reset();
  out.reset();
  EXPECT_EQ(dst.GetPixel(1, 1), RGB(176, 226, 243)) << "the masked half shows what was below";
  EXPECT_EQ(dst.GetPixel(6, 2), RGB(10, 20, 30));
  // The program's pictures are there by number.
  CBitmap title;
  ASSERT_TRUE(title.LoadBitmap(143));
  EXPECT_GT(title.GetSize().cx, 0);
  HICON icon = LoadIconResource(128, 16, 16);
  int cx = 0, cy = 0;
  ASSERT_TRUE(GetIconSize(icon, &cx, &cy));
  EXPECT_EQ(cx, 16);
  DestroyIcon(icon);
  EXPECT_EQ(LoadIconResource(99999), nullptr);
}

TEST_F(WndTest, ClipboardTakesUtf8Text) {
  CWnd w;
  ASSERT_TRUE(w.CreateTopLevel("clip", RECT{0, 0, 100, 100}, 0));
  std::string text = "推荐给好友 http://127.0.0.1/";
  ASSERT_TRUE(SetClipboardText(&w, text));
  gchar* got = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(std::string(got), text);
  g_free(got);
}

}  // namespace

// The icon push button of the title bar and the left column: an icon instead of a caption, an
// active icon while the pointer is over it or it is pressed, an idle icon otherwise; a raised
// edge while hovered, a sunken edge and a one-pixel shift while pressed. A transparent button
// shows a snapshot of what its parent paints beneath it, taken once and reused until the icons
// change or the desktop's colours do. Clicks reach the parent as WM_COMMAND with BN_CLICKED.
#pragma once
#include <memory>

#include "platform/controls.h"
#include "platform/dc.h"

struct IconImage {
  HICON hIcon = nullptr;
  unsigned width = 0;
  unsigned height = 0;
};

constexpr UINT BM_SETSTYLE = 0x00F4;
constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;

// Where an icon of `icon` size goes in `rc`: centred, rounded toward the top-left, and one pixel
// further right and down while pressed.
POINT SkinIconOrigin(const RECT& rc, SIZE icon, bool pressed);

class CSkinButton : public CButton {
 public:
  CSkinButton() = default;
  ~CSkinButton() override;

  // Icon resources and their pixel sizes (0 = the picture's own size; idIdle 0 = no idle
  // icon). Returns 0, or 1 when an icon is not a valid icon.
  int SetIcons(int idActive, int cxActive, int cyActive, int idIdle, int cxIdle, int cyIdle);
  int SetIcons(int idActive, int idIdle) { return SetIcons(idActive, 0, 0, idIdle, 0, 0); }
  int SetIconHandles(HICON active, HICON idle);
  // Turns on transparent painting and drops the parent snapshot, so that the next paint takes
  // a fresh one.
  void SetTransparent(BOOL bRepaint);
  void CancelHover();
  bool HasParentSnapshot() const { return m_dcParentBack != nullptr; }

  void PreSubclassWindow() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void DrawItem(DRAWITEMSTRUCT* dis) override;
  virtual void DrawBackground(CDC* dc, const RECT& rc);
  virtual void DrawBorder(CDC* dc, const RECT& rc);
  virtual void DrawIconImage(CDC* dc, const RECT& rc, BOOL bPressed);

  BOOL m_bHover = FALSE;
  BOOL m_bTransparent = FALSE;
  BOOL m_bPressed = FALSE;
  BOOL m_bDefault = FALSE;
  IconImage m_iconActive;
  IconImage m_iconIdle;

 private:
  void FreeIcons();
  void DropSnapshot();
  void PaintParentBackground(CDC* dc);
  void OnMouseMove(WPARAM keys, LPARAM point);
  std::unique_ptr<CDC> m_dcParentBack;
  CBitmap m_bmpParentBack;
};

// The icon push button of the title bar and the left column: an icon instead of a caption, an
// active icon while the pointer is over it or it is pressed, an idle icon otherwise; a raised
// edge while hovered, a sunken edge and a one-pixel shift while pressed. Transparent buttons
// let the main window's painted frame show around the icon. Clicks reach the parent as
// WM_COMMAND with BN_CLICKED, like any push button.
#pragma once
#include "platform/controls.h"
#include "platform/dc.h"

struct IconImage {
  HICON hIcon = nullptr;
  unsigned width = 0;
  unsigned height = 0;
};

class CSkinButton : public CButton {
 public:
  CSkinButton() = default;
  ~CSkinButton() override;

  // Icon resources and their pixel sizes (0 = the picture's own size; idIdle 0 = no idle
  // icon). Returns 0, or 1 when an icon is not a valid icon.
  int SetIcons(int idActive, int cxActive, int cyActive, int idIdle, int cxIdle, int cyIdle);
  int SetIcons(int idActive, int idIdle) { return SetIcons(idActive, 0, 0, idIdle, 0, 0); }
  int SetIconHandles(HICON active, HICON idle);
  void SetTransparent(BOOL bRepaint);
  void CancelHover();

  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void DrawItem(DRAWITEMSTRUCT* dis) override;

  BOOL m_bHover = FALSE;
  BOOL m_bTransparent = FALSE;
  BOOL m_bPressed = FALSE;
  BOOL m_bDefault = FALSE;
  IconImage m_iconActive;
  IconImage m_iconIdle;

 private:
  void FreeIcons();
};

// Dialogs from templates, run modally in a nested loop. A template gives the window and its
// controls in dialog units; the dialog converts them to pixels with the metrics of the
// template's font. The system's templates live in res/ and are handed to the constructor.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/dc.h"
#include "platform/wnd.h"

struct DlgItemTemplate {
  int id;
  const char* className;  // "BUTTON", "STATIC", "SysTabControl32", ...
  const char* text;
  DWORD style;
  DWORD exStyle;
  int x, y, cx, cy;  // dialog units
};

struct DlgTemplate {
  int id;
  DWORD style;
  DWORD exStyle;
  int x, y, cx, cy;  // dialog units
  const char* title;
  const char* fontFace;
  int pointSize;
  std::vector<DlgItemTemplate> items;
};

// Dialog base units (the average character width and the height of the template font), from
// which dialog units become pixels: x * baseX / 4, y * baseY / 8.
SIZE DialogBaseUnits(const char* fontFace, int pointSize);
RECT MapDialogRect(const DlgTemplate& tpl, int x, int y, int cx, int cy);
// A rectangle of `size` centred on `on` and moved, where it would leave `bounds`, back inside
// (its top-left corner first, when it is larger).
RECT CenteredRect(SIZE size, const RECT& on, const RECT& bounds);

class CDialog;

// The data exchange of a dialog: binds control objects to the template's controls.
struct CDataExchange {
  CDialog* m_pDlgWnd = nullptr;
  BOOL m_bSaveAndValidate = FALSE;
};
// Makes `ctrl` the window of the template control `id` (created at its converted rectangle).
void DDX_Control(CDataExchange* pDX, int id, CWnd& ctrl);
// The index of the checked button of the radio group that starts with `firstId` (-1 for none).
void DDX_Radio(CDataExchange* pDX, int firstId, int& value);
// The state of check box `id` (0 or 1).
void DDX_Check(CDataExchange* pDX, int id, int& value);
// The text of edit box `id`.
void DDX_Text(CDataExchange* pDX, int id, std::string& value);

class CDialog : public CWnd {
 public:
  CDialog(const DlgTemplate& tpl, CWnd* parent);
  ~CDialog() override;

  // Creates the window, runs OnInitDialog and a nested loop until EndDialog or the window is
  // destroyed. Returns the EndDialog result, or -1 if the window was destroyed.
  virtual intptr_t DoModal();
  void EndDialog(int result);
  const DlgTemplate& Template() const { return m_tpl; }

  // Runs DoDataExchange with saving or loading.
  BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

  // The window of template control `id`; an unbound control is created on first use.
  CWnd* TemplateControl(int id);

 protected:
  // The base version binds the controls (DoDataExchange) and creates the unbound ones.
  virtual BOOL OnInitDialog();
  virtual void DoDataExchange(CDataExchange* pDX) {}
  // Enter and the OK button end the dialog with IDOK; Escape, Cancel and the close box with
  // IDCANCEL. Overrides may refuse.
  virtual void OnOK();
  virtual void OnCancel();

 private:
  friend void DDX_Control(CDataExchange* pDX, int id, CWnd& ctrl);
  void CreateTemplateControl(const DlgItemTemplate& item, CWnd& ctrl);
  std::unique_ptr<CWnd> CreateDefaultControl(const DlgItemTemplate& item);
  const DlgTemplate& m_tpl;
  CWnd* m_pParentWnd;
  CFont m_font;  // the template's font: the dialog's and its controls' text
  std::vector<int> m_boundIds;
  std::vector<std::unique_ptr<CWnd>> m_ownedControls;
  bool m_bInModal = false;
  bool m_bEnded = false;
  int m_nResult = -1;
  struct ModalLoop;
  ModalLoop* m_pLoop = nullptr;
};

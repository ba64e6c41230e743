// A browser surface: a child window hosting one web view. The system derives its browser view
// from it and overrides the event handlers. Toolkit-free header; platform/gui/ implements it.
#pragma once
#include <string>

#include "platform/wnd.h"

class CHtmlView : public CWnd {
 public:
  CHtmlView();
  ~CHtmlView() override;

  // A visible child window of `parent` at `rc` (parent client coordinates) with control id `id`.
  // `relatedTo` (optional) shares that view's web process; nullptr gives the view its own.
  BOOL Create(CWnd* parent, const RECT& rc, int id, CHtmlView* relatedTo = nullptr);

  // Starts loading and returns at once. A local path is loaded as a file:// address.
  void Navigate(const std::string& url);
  void Refresh();

  // The current document: whether it is an HTML document, its title, its body's innerHTML.
  // These wait for the page's answer a bounded time and give "" / false when none comes.
  bool HasHtmlDocument();
  std::string GetDocumentTitle();
  std::string GetBodyInnerHTML();

  // The address the view shows now, as the engine reports it.
  std::string GetLocationURL() const;

  // Local pages of this view may read sibling local files (the left pane's list files).
  void SetFileAccessFromFileUrls(bool allow);

  // Events, raised on the user-interface thread.
  // Before a navigation starts (top documents and frames): set *pbCancel to TRUE to stop it.
  virtual void OnBeforeNavigate2(const std::string& url, BOOL* pbCancel) {}
  // A page asks for a new window: return the view that shows it (nullptr: not opened).
  virtual CHtmlView* OnNewWindow2() { return nullptr; }
  virtual void OnTitleChange(const std::string& title) {}
  virtual void OnDocumentComplete(const std::string& url) {}
};

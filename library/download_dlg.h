// Downloading one game: the modal progress dialog (template 161), its worker thread and the
// progress callback that moves the bar and reports completion.
//
// The worker never holds a pointer to the dialog. It knows the dialog and its bar by window
// handle only, and posts to them; a post to a window that has gone is dropped. So a dialog that
// closes (Cancel, completion, its owner going) can never be touched by its worker afterwards.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/url_download.h"

// 0 while a download may go on, 1 once the user has cancelled; reset by each new dialog.
extern std::atomic<int> DownloadCancelFlag;

// What the worker of one dialog needs, copied when it starts.
struct DownloadJob {
  std::string url;
  std::string localPath;
  uintptr_t hwndDialog = 0;
  uintptr_t hwndProgress = 0;
  // Set when this job's dialog is cancelled or gone. The process-wide flag is reset by the next
  // dialog, which must not revive a worker that is still winding down.
  std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
};

class CDownloadCallback : public CUrlDownloadCallback {
 public:
  explicit CDownloadCallback(const DownloadJob& job) : m_job(job) {}
  // Cancelled: E_ABORT. Otherwise the bar shows progress × 100 / maximum (0 without a
  // maximum), and progress reaching a maximum above 0 reports completion, once.
  HRESULT OnProgress(uint64_t progress, uint64_t maximum) override;

  bool m_bDone = false;

 protected:
  // How the dialog hears of it (posts by handle); tests record them instead.
  virtual void ShowPercent(int percent);
  virtual void ReportDone();

 private:
  const DownloadJob& m_job;
  int m_nShown = -1;
};

// The worker's body: downloads the job's address to its local path; returns 0.
unsigned DownloadThreadProc(DownloadJob job);

// Waits for every download worker started so far to end (they end at their next progress
// report once cancelled). For the main window's end and for tests.
void JoinDownloadWorkers();

class CDownloadDlg : public CDialog {
 public:
  // Resets DownloadCancelFlag. `pParent` also receives WM_DOWNLOADDONE when the game is in.
  explicit CDownloadDlg(CWnd* pParent = nullptr);
  ~CDownloadDlg() override;

  std::string m_strUrl;
  std::string m_strLocalPath;
  CProgressCtrl m_progress;

  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override {}  // Enter does not close the dialog
  void OnCancel() override;

 private:
  uintptr_t m_hwndNotify = 0;
  std::shared_ptr<std::atomic<bool>> m_pCancelled;
};

// Downloading one game: the modal progress dialog (template 161), its worker thread and the
// progress callback that moves the bar and reports completion.
//
// The worker never holds a pointer to the dialog. It knows the dialog and its bar by window
// handle only, and posts to them; a post to a window that has gone is dropped. So a dialog that
// closes (Cancel, completion, its owner going) can never be touched by its worker afterwards.
//
// The dialog ends with IDOK when the game is in place, IDABORT when the download failed (then
// m_strFailure says why, for the message box its caller shows once the dialog is gone), and
// IDCANCEL when the user cancelled.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/url_download.h"

// The dialog's own messages from its worker: the amount received (wParam) of the total (lParam,
// 0 when unknown), and the end of a download that failed (the reason is in the job's outcome).
constexpr UINT WM_DOWNLOADPROGRESS = WM_USER + 100;
constexpr UINT WM_DOWNLOADFAILED = WM_USER + 101;

// The line above the bar: "正在下载游戏 1.2 MB / 4.0 MB" (amounts below 1 MB in KB), the total
// left out when it is unknown.
std::string DownloadProgressText(uint64_t received, uint64_t total);
// The message box text for a download that failed.
std::string DownloadFailureText(const UrlDownloadOutcome& outcome);
// The message box text for a game that arrived but could not be recorded in the list (`error`:
// the errno of the failed write).
std::string ListSaveFailureText(int error);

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
  // Why the download failed; written by the worker before it posts WM_DOWNLOADFAILED.
  std::shared_ptr<UrlDownloadOutcome> outcome = std::make_shared<UrlDownloadOutcome>();
};

class CDownloadCallback : public CUrlDownloadCallback {
 public:
  explicit CDownloadCallback(const DownloadJob& job) : m_job(job) {}
  // Cancelled: E_ABORT. Otherwise the bar shows progress × 100 / maximum (0 without a
  // maximum), the text the amount received (each time its shown value changes), and progress
  // reaching a maximum above 0 reports completion, once.
  HRESULT OnProgress(uint64_t progress, uint64_t maximum) override;
  // Only a file that starts as a game of its kind is put in place (LooksLikeGameFile).
  bool AcceptContent(std::string_view firstBytes) override;

  bool m_bDone = false;

  // How the dialog hears of it (posts by handle); tests record them instead.
  virtual void ShowPercent(int percent);
  virtual void ShowReceived(uint64_t received, uint64_t total);
  virtual void ReportDone();
  virtual void ReportFailure();

 private:
  const DownloadJob& m_job;
  int m_nShown = -1;
  std::string m_strShownText;
};

// The worker's body: downloads the job's address to its local path; returns 0.
unsigned DownloadThreadProc(DownloadJob job);

// Waits for every download worker started so far to end (they end at their next progress
// report once cancelled). For the main window's end and for tests.
void JoinDownloadWorkers();

class CDownloadDlg : public CDialog {
 public:
  // Resets DownloadCancelFlag. The dialog is modal to `pParent`.
  explicit CDownloadDlg(CWnd* pParent = nullptr);
  ~CDownloadDlg() override;

  std::string m_strUrl;
  std::string m_strLocalPath;
  CProgressCtrl m_progress;
  CStatic m_text;
  // Why the download failed, when the dialog ended with IDABORT.
  std::string m_strFailure;

  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override {}  // Enter does not close the dialog
  void OnCancel() override;

 private:
  std::shared_ptr<std::atomic<bool>> m_pCancelled;
  std::shared_ptr<UrlDownloadOutcome> m_pOutcome;
};

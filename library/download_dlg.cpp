#include "library/download_dlg.h"

#include <mutex>
#include <thread>
#include <vector>

#include "settings/messages.h"
#include "settings/settings.h"
#include "res/dialogs.h"

std::atomic<int> DownloadCancelFlag{0};

namespace {

struct Worker {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> finished;
};

std::mutex g_workersMutex;
std::vector<Worker> g_workers;

void StartWorker(DownloadJob job) {
  std::vector<Worker> ended;
  {
    std::lock_guard<std::mutex> lock(g_workersMutex);
    // Workers that have ended are joined as new ones start, so the list stays short.
    for (auto it = g_workers.begin(); it != g_workers.end();) {
      if (it->finished->load()) {
        ended.push_back(std::move(*it));
        it = g_workers.erase(it);
      } else {
        ++it;
      }
    }
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread t([job = std::move(job), finished]() mutable {
      DownloadThreadProc(std::move(job));
      finished->store(true);
    });
    g_workers.push_back({std::move(t), finished});
  }
  for (Worker& w : ended) w.thread.join();
}

}  // namespace

HRESULT CDownloadCallback::OnProgress(uint64_t progress, uint64_t maximum) {
  if (DownloadCancelFlag.load() || m_job.cancelled->load()) return E_ABORT;
  if (m_bDone) return S_OK;
  int percent = maximum == 0 ? 0 : static_cast<int>(static_cast<double>(progress) * 100.0 / static_cast<double>(maximum));
  if (percent != m_nShown) {
    m_nShown = percent;
    ShowPercent(percent);
  }
  if (progress == maximum && progress > 0) {
    m_bDone = true;
    ReportDone();
  }
  return S_OK;
}

void CDownloadCallback::ShowPercent(int percent) {
  CWnd::PostMessageTo(m_job.hwndProgress, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
}

void CDownloadCallback::ReportDone() { CWnd::PostMessageTo(m_job.hwndDialog, WM_DOWNLOADDONE, 0, 0); }

unsigned DownloadThreadProc(DownloadJob job) {
  CDownloadCallback callback(job);
  UrlDownloadToFile(job.url, job.localPath, &callback, g_nHttpTimeoutMs);
  return 0;
}

void JoinDownloadWorkers() {
  std::vector<Worker> all;
  {
    std::lock_guard<std::mutex> lock(g_workersMutex);
    all.swap(g_workers);
  }
  for (Worker& w : all) w.thread.join();
}

CDownloadDlg::CDownloadDlg(CWnd* pParent)
    : CDialog(DialogTemplate(IDD_DOWNLOAD), pParent),
      m_hwndNotify(pParent ? pParent->GetSafeHwnd() : 0),
      m_pCancelled(std::make_shared<std::atomic<bool>>(false)) {
  DownloadCancelFlag.store(0);
}

CDownloadDlg::~CDownloadDlg() {
  // However the dialog ends, its worker stops at its next report unless the game is in.
  m_pCancelled->store(true);
}

void CDownloadDlg::DoDataExchange(CDataExchange* pDX) { DDX_Control(pDX, 1004, m_progress); }

BOOL CDownloadDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_progress.SetRange(0, 100);
  DownloadJob job;
  job.url = m_strUrl;
  job.localPath = m_strLocalPath;
  job.hwndDialog = GetSafeHwnd();
  job.hwndProgress = m_progress.GetSafeHwnd();
  job.cancelled = m_pCancelled;
  StartWorker(std::move(job));
  return TRUE;
}

void CDownloadDlg::OnCancel() {
  DownloadCancelFlag.exchange(1);
  m_pCancelled->store(true);
  CDialog::OnCancel();
}

LRESULT CDownloadDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DOWNLOADDONE) {
    CWnd::PostMessageTo(m_hwndNotify, WM_DOWNLOADDONE, 0, 0);
    EndDialog(IDOK);
    return 0;
  }
  return CDialog::WindowProc(msg, wParam, lParam);
}

#include "library/download_dlg.h"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "library/game_paths.h"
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

constexpr int IDC_DOWNLOAD_TEXT = 1003;
constexpr int IDC_DOWNLOAD_PROGRESS = 1004;

std::string Amount(uint64_t bytes) {
  constexpr uint64_t kMiB = 1024 * 1024;
  char text[32];
  if (bytes < kMiB) {
    std::snprintf(text, sizeof text, "%llu KB", static_cast<unsigned long long>(bytes / 1024));
  } else {
    // Tenths of a megabyte, cut rather than rounded: the total shows only once all has come.
    uint64_t tenths = bytes * 10 / kMiB;
    std::snprintf(text, sizeof text, "%llu.%llu MB", static_cast<unsigned long long>(tenths / 10),
                  static_cast<unsigned long long>(tenths % 10));
  }
  return text;
}

}  // namespace

std::string DownloadProgressText(uint64_t received, uint64_t total) {
  std::string text = "正在下载游戏 " + Amount(received);
  if (total > 0) text += " / " + Amount(total);
  return text;
}

std::string DownloadFailureText(const UrlDownloadOutcome& outcome) {
  const std::string head = "游戏下载失败：";
  switch (outcome.failure) {
    case DownloadFailure::HttpStatus:
      return head + "服务器回答 HTTP " + std::to_string(outcome.httpStatus) + "。";
    case DownloadFailure::NoAnswer:
      return head + "服务器 " + std::to_string(outcome.seconds) + " 秒没有回应。";
    case DownloadFailure::Unreachable: return head + "无法连接服务器。";
    case DownloadFailure::TooManyRedirects: return head + "服务器的转向次数过多。";
    case DownloadFailure::Incomplete: return head + "文件没有完整收到。";
    case DownloadFailure::NotAccepted: return head + "收到的文件不是游戏文件。";
    case DownloadFailure::DiskFull: return head + "磁盘空间不足。";
    case DownloadFailure::WriteFailed: return head + "无法写入游戏文件。";
    case DownloadFailure::None:
    case DownloadFailure::Cancelled:
    case DownloadFailure::Other: break;
  }
  return "游戏下载失败。";
}

std::string ListSaveFailureText(int error) {
  bool full = error == ENOSPC || error == EFBIG || error == EDQUOT;
  return std::string("游戏下载失败：无法写入已下载游戏列表") + (full ? "（磁盘空间不足）" : "") + "。";
}

HRESULT CDownloadCallback::OnProgress(uint64_t progress, uint64_t maximum) {
  if (DownloadCancelFlag.load() || m_job.cancelled->load()) return E_ABORT;
  if (m_bDone) return S_OK;
  int percent = maximum == 0 ? 0 : static_cast<int>(static_cast<double>(progress) * 100.0 / static_cast<double>(maximum));
  if (percent != m_nShown) {
    m_nShown = percent;
    ShowPercent(percent);
  }
  // The dialog hears of the amount only when the line it shows would change.
  std::string text = DownloadProgressText(progress, maximum);
  if (text != m_strShownText) {
    m_strShownText = std::move(text);
    ShowReceived(progress, maximum);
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

void CDownloadCallback::ShowReceived(uint64_t received, uint64_t total) {
  CWnd::PostMessageTo(m_job.hwndDialog, WM_DOWNLOADPROGRESS, static_cast<WPARAM>(received), static_cast<LPARAM>(total));
}

bool CDownloadCallback::AcceptContent(std::string_view firstBytes) {
  return LooksLikeGameFile(m_job.localPath, firstBytes);
}

void CDownloadCallback::ReportDone() { CWnd::PostMessageTo(m_job.hwndDialog, WM_DOWNLOADDONE, 0, 0); }

void CDownloadCallback::ReportFailure() { CWnd::PostMessageTo(m_job.hwndDialog, WM_DOWNLOADFAILED, 0, 0); }

unsigned DownloadThreadProc(DownloadJob job) {
  CDownloadCallback callback(job);
  UrlDownloadOutcome outcome;
  HRESULT hr = UrlDownloadToFile(job.url, job.localPath, &callback, {g_nHttpTimeoutMs, g_nDownloadStallMs}, &outcome);
  // A cancelled download ends silently; any other failure ends the dialog with its reason.
  if (hr != S_OK && hr != E_ABORT && !callback.m_bDone && !job.cancelled->load()) {
    *job.outcome = outcome;
    callback.ReportFailure();
  }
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
      m_pCancelled(std::make_shared<std::atomic<bool>>(false)),
      m_pOutcome(std::make_shared<UrlDownloadOutcome>()) {
  DownloadCancelFlag.store(0);
}

CDownloadDlg::~CDownloadDlg() {
  // However the dialog ends, its worker stops at its next report unless the game is in.
  m_pCancelled->store(true);
}

void CDownloadDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Control(pDX, IDC_DOWNLOAD_TEXT, m_text);
  DDX_Control(pDX, IDC_DOWNLOAD_PROGRESS, m_progress);
}

BOOL CDownloadDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_progress.SetRange(0, 100);
  DownloadJob job;
  job.url = m_strUrl;
  job.localPath = m_strLocalPath;
  job.hwndDialog = GetSafeHwnd();
  job.hwndProgress = m_progress.GetSafeHwnd();
  job.cancelled = m_pCancelled;
  job.outcome = m_pOutcome;
  StartWorker(std::move(job));
  return TRUE;
}

void CDownloadDlg::OnCancel() {
  DownloadCancelFlag.exchange(1);
  m_pCancelled->store(true);
  CDialog::OnCancel();
}

LRESULT CDownloadDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // The dialog only ends here; its caller records the game or shows the failure once the
  // dialog is gone, so no box ever stands over a progress dialog whose Cancel no longer works.
  switch (msg) {
    case WM_DOWNLOADDONE:
      EndDialog(IDOK);
      return 0;
    case WM_DOWNLOADFAILED:
      m_strFailure = DownloadFailureText(*m_pOutcome);
      EndDialog(IDABORT);
      return 0;
    case WM_DOWNLOADPROGRESS: {
      auto received = static_cast<uint64_t>(wParam), total = static_cast<uint64_t>(lParam);
      m_text.SetWindowText(DownloadProgressText(received, total));
      // Without a size the bar cannot show a share: it pulses to show the download is alive.
      if (total == 0) m_progress.SetMarquee(true);
      return 0;
    }
    default:
      break;
  }
  return CDialog::WindowProc(msg, wParam, lParam);
}

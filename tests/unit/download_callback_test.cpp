// The progress rules of a game download: cancel stops it, the bar shows whole percents, and
// completion is reported once.
#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "library/download_dlg.h"

namespace {

// Stands in for the dialog: the two display hooks only write down what they are told, so a test
// can feed OnProgress and then compare the record.
struct Recording : CDownloadCallback {
  using CDownloadCallback::CDownloadCallback;
  std::vector<int> shown;
  int done = 0;
  void ShowPercent(int percent) override { shown.push_back(percent); }
  void ReportDone() override { ++done; }
};

}  // namespace

TEST(DownloadCallback, ProgressReportsBecomePercentsAndOneCompletion) {
  struct Case {
    const char* what;
    // Each pair is the amount received and the maximum, handed to OnProgress in this order. One of
    // three gives 33 because the fraction is cut off, and its repeat adds nothing to `shown`.
    std::vector<std::pair<uint64_t, uint64_t>> reports;
    std::vector<int> shown;
    int done;
  } cases[] = {
      {"percents, truncated, each shown once", {{0, 3}, {1, 3}, {1, 3}, {2, 3}, {3, 3}}, {0, 33, 66, 100}, 1},
      {"final progress reported twice", {{5, 10}, {10, 10}, {10, 10}}, {50, 100}, 1},
      {"no maximum keeps the bar at 0 and never completes", {{0, 0}, {500, 0}, {900, 0}}, {0}, 0},
      {"nothing transferred is no completion", {{0, 0}}, {0}, 0},
      {"nothing is shown after completion", {{10, 10}, {5, 10}}, {100}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The flag is global and another test here sets it, so it is cleared before a callback runs.
    DownloadCancelFlag = 0;
    DownloadJob job;
    // A callback remembers the last percent and whether it has completed, so each row needs a
    // fresh one.
    Recording cb(job);
    // Reports after completion are still answered with S_OK; they just show nothing.
    for (auto [p, m] : c.reports) EXPECT_EQ(cb.OnProgress(p, m), S_OK);
    EXPECT_EQ(cb.shown, c.shown);
    EXPECT_EQ(cb.done, c.done);
  }
}

TEST(DownloadCallback, CancelStopsTheDownloadWithoutTouchingTheDialog) {
  for (int which = 0; which < 2; ++which) {
    DownloadCancelFlag = 0;
    DownloadJob job;
    Recording cb(job);
    EXPECT_EQ(cb.OnProgress(1, 10), S_OK);
    if (which == 0) DownloadCancelFlag = 1;  // the user's cancel
    else job.cancelled->store(true);          // this job's dialog has gone
    // This report would otherwise show 100 and complete the job. The record stays at 10 with no
    // completion, so the cancel has to be looked at before anything is shown.
    EXPECT_EQ(cb.OnProgress(10, 10), E_ABORT);
    EXPECT_EQ(cb.shown, std::vector<int>{10});
    EXPECT_EQ(cb.done, 0);
  }
  DownloadCancelFlag = 0;
}

TEST(DownloadCallback, TheLineShowsTheAmountReceivedAndTheTotal) {
  constexpr uint64_t MB = 1024 * 1024;
  struct Case {
    // The first row adds 1 because 12 * MB / 10 truncates to 1258291, just under 1.2 MB, which
    // would read as 1.1. A total of 0 means unknown and drops the second half of the line.
    uint64_t received, total;
    const char* text;
  } cases[] = {
      {MB * 12 / 10 + 1, 4 * MB, "正在下载游戏 1.2 MB / 4.0 MB"},
      {0, 4 * MB, "正在下载游戏 0 KB / 4.0 MB"},
      {300 * 1024, 900 * 1024, "正在下载游戏 300 KB / 900 KB"},
      {4 * MB - 1, 4 * MB, "正在下载游戏 3.9 MB / 4.0 MB"},  // not "4.0 / 4.0" before the end
      {MB * 25 / 10, 0, "正在下载游戏 2.5 MB"},              // the size is unknown
  };
  for (const Case& c : cases) EXPECT_EQ(DownloadProgressText(c.received, c.total), c.text);

  // The dialog hears of the amount when the line changes, not at every block.
  DownloadCancelFlag = 0;
  DownloadJob job;
  struct Amounts : Recording {
    using Recording::Recording;
    std::vector<std::pair<uint64_t, uint64_t>> amounts;
    void ShowReceived(uint64_t r, uint64_t t) override { amounts.emplace_back(r, t); }
  } cb(job);
  // 0, 100 and 200 all read 0 KB, and 2048 and 2100 both read 2 KB, so six reports give three
  // calls.
  for (uint64_t got : {0ull, 100ull, 200ull, 2048ull, 2100ull, 5000ull}) cb.OnProgress(got, 0);
  EXPECT_EQ(cb.amounts, (std::vector<std::pair<uint64_t, uint64_t>>{{0, 0}, {2048, 0}, {5000, 0}}));
}

TEST(DownloadCallback, AFailureNamesItsCause) {
  struct Case {
    // By position: the reason, the HTTP status, the seconds waited and the errno; members left out
    // are zero.
    UrlDownloadOutcome outcome;
    const char* text;
  } cases[] = {
      {{DownloadFailure::HttpStatus, 404}, "游戏下载失败：服务器回答 HTTP 404。"},
      {{DownloadFailure::NoAnswer, 0, 30}, "游戏下载失败：服务器 30 秒没有回应。"},
      {{DownloadFailure::Unreachable}, "游戏下载失败：无法连接服务器。"},
      {{DownloadFailure::TooManyRedirects}, "游戏下载失败：服务器的转向次数过多。"},
      {{DownloadFailure::Incomplete}, "游戏下载失败：文件没有完整收到。"},
      {{DownloadFailure::NotAccepted}, "游戏下载失败：收到的文件不是游戏文件。"},
      {{DownloadFailure::DiskFull, 0, 0, ENOSPC}, "游戏下载失败：磁盘空间不足。"},
      {{DownloadFailure::WriteFailed, 0, 0, EACCES}, "游戏下载失败：无法写入游戏文件。"},
      {{DownloadFailure::Other}, "游戏下载失败。"},
  };
  for (const Case& c : cases) EXPECT_EQ(DownloadFailureText(c.outcome), c.text);
  // EFBIG is worded as lack of space too, while EACCES gets the sentence without a cause.
  EXPECT_EQ(ListSaveFailureText(EFBIG), "游戏下载失败：无法写入已下载游戏列表（磁盘空间不足）。");
  EXPECT_EQ(ListSaveFailureText(EACCES), "游戏下载失败：无法写入已下载游戏列表。");

  // Only a file that starts as a game of its name's kind is put in place.
  DownloadJob job;
  job.localPath = "/a/flash/x.swf";
  Recording cb(job);
  // FWS opens an uncompressed SWF file, which fits the .swf name; a web page sent in its place is
  // refused.
  EXPECT_TRUE(cb.AcceptContent("FWS\x0a"));
  EXPECT_FALSE(cb.AcceptContent("<html>"));
}

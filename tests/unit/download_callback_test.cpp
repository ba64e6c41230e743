// The progress rules of a game download: cancel stops it, the bar shows whole percents, and
// completion is reported once.
#include <gtest/gtest.h>

#include <vector>

#include "library/download_dlg.h"

namespace {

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
    DownloadCancelFlag = 0;
    DownloadJob job;
    Recording cb(job);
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
    EXPECT_EQ(cb.OnProgress(10, 10), E_ABORT);
    EXPECT_EQ(cb.shown, std::vector<int>{10});
    EXPECT_EQ(cb.done, 0);
  }
  DownloadCancelFlag = 0;
}

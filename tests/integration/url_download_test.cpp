// ctest-labels: threaded
// The URL download service against a real HTTP server: what ends up at the destination, and
// when and how often the progress callback hears "complete".
#include "platform/url_download.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_util.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/files.h"
#include "tests/support/net_test_util.h"
#include "tests/support/portal_fixture.h"

namespace fs = std::filesystem;

namespace {

struct TempDir : TempFolder {
  TempDir() : TempFolder("vm-dl-") {}
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(path)) names.push_back(e.path().filename().string());
    return names;
  }
};

// Records every report; stops the transfer after `abortAfter` reports (-1: never). At the
// report of completion it looks whether the file is complete in place.
struct Recorder : CUrlDownloadCallback {
  std::string dest;
  int abortAfter = -1;
  bool accept = true;
  std::string firstBytes;
  std::vector<std::pair<uint64_t, uint64_t>> reports;
  int completions = 0;
  uint64_t sizeAtCompletion = 0;
  bool completionWasLast = true;
  HRESULT OnProgress(uint64_t progress, uint64_t maximum) override {
    if (completions) completionWasLast = false;
    reports.emplace_back(progress, maximum);
    if (progress == maximum && maximum > 0) {
      ++completions;
      struct stat st;
      sizeAtCompletion = stat(dest.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    }
    if (abortAfter >= 0 && static_cast<int>(reports.size()) > abortAfter) return E_ABORT;
    return S_OK;
  }
  bool AcceptContent(std::string_view head) override {
    firstBytes = head;
    return accept;
  }
};

}  // namespace

TEST(UrlDownload, SuccessfulTransfersEndWithOneCompletionOnceTheFileIsInPlace) {
  DownloadServer server;
  ASSERT_TRUE(server.Started());
  struct Case {
    const char* path;
    size_t size;
  } cases[] = {
      {"/file/300000?chunk=65536&delay=20", 300000},
      {"/nolength/200000", 200000},  // the server never says how long
      {"/redirect/5000", 5000},
      {"/file/1", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TempDir dir;
    Recorder rec;
    rec.dest = dir.path + "/game.swf";
    EXPECT_EQ(UrlDownloadToFile(server.BaseUrl() + c.path, rec.dest, &rec), S_OK);
    std::string got;
    ASSERT_TRUE(ReadWholeFile(rec.dest, got));
    EXPECT_TRUE(got == DownloadServer::Body(c.size)) << got.size() << " bytes";
    EXPECT_EQ(rec.completions, 1);
    EXPECT_TRUE(rec.completionWasLast);
    EXPECT_EQ(rec.sizeAtCompletion, c.size) << "completion reported before the file was complete";
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"game.swf"});
  }
}

TEST(UrlDownload, FailuresSayWhyAndLeaveNothingAtTheDestination) {
  DownloadServer server;
  ASSERT_TRUE(server.Started());
  const std::string base = server.BaseUrl();
  struct Case {
    std::string url;
    int abortAfter;
    HRESULT result;
    DownloadFailure failure;
    long status = 0;
    bool accept = true;
    rlim_t fileSizeLimit = 0;  // a full disk: writes past this many bytes fail
  } cases[] = {
      {base + "/status/404", -1, E_FAIL, DownloadFailure::HttpStatus, 404},  // an error page is not a game
      {base + "/status/500", -1, E_FAIL, DownloadFailure::HttpStatus, 500},
      {base + "/loop/1", -1, E_FAIL, DownloadFailure::TooManyRedirects},
      {"http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/d/x.swf", -1, E_FAIL, DownloadFailure::Unreachable},
      {base + "/file/100000?cut=40000", -1, E_FAIL, DownloadFailure::Incomplete},  // shorter than announced
      {base + "/file/100000?stall=30000", -1, E_FAIL, DownloadFailure::NoAnswer},  // stops half-way
      {base + "/file/100000?stall=0", -1, E_FAIL, DownloadFailure::NoAnswer},      // headers, then nothing
      {base + "/status/200", -1, E_FAIL, DownloadFailure::NotAccepted, 200, false},  // the caller refuses it
      {base + "/file/300000", -1, E_FAIL, DownloadFailure::DiskFull, 0, true, 100000},
      {base + "/file/100000?chunk=1000&delay=50", 0, E_ABORT, DownloadFailure::Cancelled},  // at the first report
      {base + "/file/100000?chunk=10000&delay=50", 3, E_ABORT, DownloadFailure::Cancelled},
      {"file:///etc/passwd", -1, E_FAIL, DownloadFailure::Other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    TempDir dir;
    Recorder rec;
    rec.dest = dir.path + "/game.swf";
    rec.abortAfter = c.abortAfter;
    rec.accept = c.accept;
    UrlDownloadOutcome outcome;
    HRESULT hr = E_NOTIMPL;
    auto download = [&] { hr = UrlDownloadToFile(c.url, rec.dest, &rec, {5000, 1500}, &outcome); };
    if (c.fileSizeLimit) ASSERT_TRUE(WithFileSizeLimit(c.fileSizeLimit, download));
    else download();
    EXPECT_EQ(hr, c.result);
    EXPECT_EQ(static_cast<int>(outcome.failure), static_cast<int>(c.failure));
    if (c.status) EXPECT_EQ(outcome.httpStatus, c.status);
    if (c.failure == DownloadFailure::NoAnswer) EXPECT_EQ(outcome.seconds, 2u);
    if (!c.accept) EXPECT_EQ(rec.firstBytes, "<html><body>erro");  // the first 16 bytes
    EXPECT_EQ(rec.completions, 0);
    EXPECT_TRUE(dir.Entries().empty()) << dir.Entries().front();
  }
  // A destination that cannot be written fails as well.
  Recorder rec;
  UrlDownloadOutcome outcome;
  EXPECT_EQ(UrlDownloadToFile(base + "/file/10", "/nonexistent-folder/x.swf", &rec, {}, &outcome), E_FAIL);
  EXPECT_EQ(static_cast<int>(outcome.failure), static_cast<int>(DownloadFailure::WriteFailed));
}

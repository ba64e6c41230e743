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
#include "tests/support/net_test_util.h"
#include "tests/support/portal_fixture.h"

namespace fs = std::filesystem;

namespace {

struct TempDir {
  TempDir() {
    char tmpl[] = "/tmp/vm-dl-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path); }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(path)) names.push_back(e.path().filename().string());
    return names;
  }
  std::string path;
};

// Records every report; stops the transfer after `abortAfter` reports (-1: never). At the
// report of completion it looks whether the file is complete in place.
struct Recorder : CUrlDownloadCallback {
  std::string dest;
  int abortAfter = -1;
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

TEST(UrlDownload, FailuresAndAbortsLeaveNothingAtTheDestination) {
  DownloadServer server;
  ASSERT_TRUE(server.Started());
  struct Case {
    std::string url;
    int abortAfter;
    HRESULT result;
  } cases[] = {
      {server.BaseUrl() + "/status/404", -1, E_FAIL},  // an error page is not a game
      {server.BaseUrl() + "/status/500", -1, E_FAIL},
      {"http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/d/x.swf", -1, E_FAIL},
      {server.BaseUrl() + "/file/100000?chunk=1000&delay=50", 0, E_ABORT},  // at the first report
      {server.BaseUrl() + "/file/100000?chunk=10000&delay=50", 3, E_ABORT},
      {"file:///etc/passwd", -1, E_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    TempDir dir;
    Recorder rec;
    rec.dest = dir.path + "/game.swf";
    rec.abortAfter = c.abortAfter;
    EXPECT_EQ(UrlDownloadToFile(c.url, rec.dest, &rec), c.result);
    EXPECT_EQ(rec.completions, 0);
    EXPECT_TRUE(dir.Entries().empty()) << dir.Entries().front();
  }
  // A destination that cannot be written fails as well.
  Recorder rec;
  EXPECT_EQ(UrlDownloadToFile(server.BaseUrl() + "/file/10", "/nonexistent-folder/x.swf", &rec), E_FAIL);
}

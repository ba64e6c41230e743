// Game download throughput against curl: 256 MB from the demo portal server on loopback, each
// written to a file on the same disk, in the same run. The client downloads the way the
// download dialog's worker does (the progress rules of the dialog included) and counts how
// often the bar would move. Prints times and the ratio (client speed / curl speed).
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "library/download_dlg.h"
#include "tests/support/portal_fixture.h"

extern char** environ;

namespace {

constexpr long long kSize = 256LL * 1024 * 1024;

struct CountingCallback : CDownloadCallback {
  using CDownloadCallback::CDownloadCallback;
  int moves = 0;
  void ShowPercent(int) override { ++moves; }
  void ShowReceived(uint64_t, uint64_t) override {}
  void ReportDone() override {}
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double Curl(const std::string& url, const std::string& out) {
  std::vector<std::string> args = {"/usr/bin/curl", "-s", "-f", "-o", out, url};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Seconds(start) : -1;
}

double Client(const std::string& url, const std::string& out, int* moves) {
  DownloadCancelFlag = 0;
  DownloadJob job;
  job.url = url;
  job.localPath = out;
  CountingCallback callback(job);
  auto start = std::chrono::steady_clock::now();
  HRESULT hr = UrlDownloadToFile(url, out, &callback);
  double t = Seconds(start);
  *moves = callback.moves;
  return hr == S_OK ? t : -1;
}

}  // namespace

int main() {
  TempSite site({});
  {
    std::ofstream big(site.Dir() + "/big.swf", std::ios::binary);
    std::vector<char> block(1 << 20, 'x');
    for (long long i = 0; i < kSize / static_cast<long long>(block.size()); ++i) {
      // The client keeps only files that begin as a game of their kind.
      if (i == 0) std::copy_n("FWS", 3, block.begin());
      else block[0] = block[1] = block[2] = 'x';
      big.write(block.data(), block.size());
    }
  }
  PortalServer portal(site.Dir());
  if (!portal.Started()) {
    std::fprintf(stderr, "the portal server did not start\n");
    return 1;
  }
  const std::string url = portal.BaseUrl() + "/big.swf";
  const std::string out = site.Dir() + "/out.swf";
  double bestCurl = 1e300, bestClient = 1e300;
  int moves = 0;
  for (int round = 0; round < 3; ++round) {
    double c = Curl(url, out);
    std::filesystem::remove(out);
    double v = Client(url, out, &moves);
    std::filesystem::remove(out);
    if (c > 0) bestCurl = std::min(bestCurl, c);
    if (v > 0) bestClient = std::min(bestClient, v);
    std::printf("round %d: curl %.2f s, client %.2f s (bar moved %d times)\n", round + 1, c, v, moves);
  }
  std::printf("game download 256 MB: curl %.2f s, client %.2f s, ratio %.2f (limit 0.95)\n", bestCurl, bestClient,
              bestCurl / bestClient);
  return 0;
}

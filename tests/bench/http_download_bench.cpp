// Download throughput of CHttpDownloadClient against curl on the same URL in the same run:
// 256 MB from a local HTTP server, directly and through dante's SOCKS 5, inside a
// loopback-only network namespace. The client reads the way the update download does (blocks
// of at most 1024 bytes, each written to a file); larger blocks are measured as well, to show
// how much of the difference the block size accounts for. Prints times and ratios
// (client speed / curl speed; 1.0 = as fast as curl). Needs root (network namespace).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "net/http_download_client.h"
#include "tests/support/net_test_util.h"
#include "tests/support/proxy_servers.h"

extern char** environ;

namespace {

constexpr long long kSize = 256LL * 1024 * 1024;
constexpr int kRounds = 3;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// One download with the client; -1 when it did not get every byte.
double ClientDownload(const std::string& url, int httpPort, int socksPort, int block) {
  auto start = std::chrono::steady_clock::now();
  CHttpDownloadClient client;
  if (socksPort) client.Socket().SetProxy(PROXY_SOCKS5, "127.0.0.1", socksPort, "", "", FALSE);
  client.BuildRequest("127.0.0.1", "/big.bin", nullptr, nullptr, 0, 0);
  client.Open();
  client.Connect("127.0.0.1", httpPort);
  if (!client.SendRequest()) return -1;
  char value[30];
  if (client.GetHeaderField("Content-Length", value, sizeof value) < 0) return -1;
  long long length = std::stoll(value), got = 0;
  FILE* out = std::fopen("/dev/null", "wb");
  // The file is written through a 16 KiB buffer, the size curl writes its output in; the stream's
  // default (4 KiB for /dev/null) would add a system call per four blocks that curl never makes,
  // and on this machine a system call costs as much as receiving a kilobyte.
  std::vector<char> outBuffer(16384);
  std::setvbuf(out, outBuffer.data(), _IOFBF, outBuffer.size());
  std::vector<char> buf(static_cast<size_t>(block));
  while (got < length) {
    int n = client.Receive(buf.data(), static_cast<int>(std::min<long long>(block, length - got)));
    if (n <= 0) break;
    std::fwrite(buf.data(), 1, static_cast<size_t>(n), out);
    got += n;
  }
  std::fclose(out);
  return got == length ? Seconds(start) : -1;
}

double CurlDownload(const std::string& url, int socksPort) {
  std::vector<std::string> args = {"/usr/bin/curl", "-s", "-f", "-o", "/dev/null", url};
  if (socksPort) {
    args.push_back("--socks5");
    args.push_back("127.0.0.1:" + std::to_string(socksPort));
  }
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

}  // namespace

int main() {
  std::string why;
  if (!EnterLoopbackOnlyNetwork(&why)) {
    std::fprintf(stderr, "http_download_bench: %s\n", why.c_str());
    return 1;
  }
  char tmpl[] = "/tmp/vm-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  std::string root = tmpl;
  {
    // Real bytes, not a sparse file, so every reader does the same work.
    FILE* f = std::fopen((root + "/big.bin").c_str(), "wb");
    std::vector<char> chunk(1 << 20);
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 131 + 7);
    for (long long written = 0; written < kSize; written += static_cast<long long>(chunk.size()))
      std::fwrite(chunk.data(), 1, chunk.size(), f);
    std::fclose(f);
  }
  LocalHttpServer http;
  DanteServer dante;
  if (!http.Start(root) || !dante.Start()) {
    std::fprintf(stderr, "http_download_bench: servers did not start\n");
    return 1;
  }
  std::string url = "http://127.0.0.1:" + std::to_string(http.Port()) + "/big.bin";
  std::printf("download of %lld MB, best of %d rounds\n", kSize >> 20, kRounds);
  std::printf("%-10s %-22s %9s %9s %7s\n", "route", "client", "client s", "curl s", "ratio");
  for (int socks : {0, dante.Port()}) {
    const char* route = socks ? "socks5" : "direct";
    double curlBest = 1e9;
    for (int r = 0; r < kRounds; ++r) {
      double t = CurlDownload(url, socks);
      if (t > 0) curlBest = std::min(curlBest, t);
    }
    for (int block : {1024, 16384, 65536}) {
      double best = 1e9;
      for (int r = 0; r < kRounds; ++r) {
        double t = ClientDownload(url, http.Port(), socks, block);
        if (t > 0) best = std::min(best, t);
      }
      std::string label = "receive " + std::to_string(block) + (block == 1024 ? " (update)" : "");
      std::printf("%-10s %-22s %9.3f %9.3f %7.2f\n", route, label.c_str(), best, curlBest, curlBest / best);
    }
  }
  http.Stop();
  dante.Stop();
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return 0;
}

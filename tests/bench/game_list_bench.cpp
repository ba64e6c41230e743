// Load + Save of a list file with 10,000 and 100,000 games: the time of each and their ratio
// (a linear reader and writer take about ten times as long for ten times the games).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "library/game_list.h"

namespace {

double LoadAndSave(const std::string& path) {
  auto start = std::chrono::steady_clock::now();
  CGameList list;
  list.SetPath(path);
  list.Load();
  list.Save();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double Best(int games, const std::string& dir) {
  std::string path = dir + "/list" + std::to_string(games) + ".xml";
  CGameList list;
  list.SetPath(path);
  for (int i = 0; i < games; ++i)
    list.Add("游戏 & 名字 " + std::to_string(i), "http://portal.example/xiaoyouxi/" + std::to_string(i) + "s.html");
  list.Save();
  double best = 1e300;
  for (int round = 0; round < 5; ++round) best = std::min(best, LoadAndSave(path));
  return best;
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/vm-list-bench-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  double small = Best(10000, dir), large = Best(100000, dir);
  std::printf("list Load+Save: 10k games %.1f ms, 100k games %.1f ms, ratio %.2f (linear: about 10, limit 12; "
              "100k limit 100 ms)\n",
              small, large, large / small);
  std::filesystem::remove_all(dir);
  return 0;
}

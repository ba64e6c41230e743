// Load + Save of a list file with 10,000 and 100,000 games: the time of each and their ratio
// (a linear reader and writer take about ten times as long for ten times the games).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "library/game_list.h"

namespace {

// Phase times of the latest LoadAndSave call; the next call overwrites them, so Best copies them
// out at once.
double g_loadMs = 0, g_saveMs = 0;

double LoadAndSave(const std::string& path) {
  auto start = std::chrono::steady_clock::now();
  CGameList list;
  list.SetPath(path);
  list.Load();
  auto loaded = std::chrono::steady_clock::now();
  // Saves to the path it loaded from, so the next round reads what this one wrote.
  list.Save();
  auto end = std::chrono::steady_clock::now();
  g_loadMs = std::chrono::duration<double, std::milli>(loaded - start).count();
  g_saveMs = std::chrono::duration<double, std::milli>(end - loaded).count();
  return std::chrono::duration<double, std::milli>(end - start).count();
}

// Writes the list once untimed, then returns the fastest of five rounds by total time. The printed
// Load and Save times both come from that round, so neither need be the lowest seen.
double Best(int games, const std::string& dir) {
  std::string path = dir + "/list" + std::to_string(games) + ".xml";
  CGameList list;
  list.SetPath(path);
  // The index in each name and address keeps the entries distinct.
  for (int i = 0; i < games; ++i)
    list.Add("游戏 & 名字 " + std::to_string(i), "http://portal.example/xiaoyouxi/" + std::to_string(i) + "s.html");
  list.Save();
  double best = 1e300;
  double load = 0, save = 0;
  for (int round = 0; round < 5; ++round) {
    double t = LoadAndSave(path);
    // The commas make all three assignments depend on the if.
    if (t < best) best = t, load = g_loadMs, save = g_saveMs;
  }
  std::printf("  %d games: Load %.1f ms, Save %.1f ms (the Save waits for the disk twice)\n", games, load, save);
  return best;
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/vm-list-bench-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  double small = Best(10000, dir), large = Best(100000, dir);
  // Totals of 8 ms and 80 ms would print ratio 10.00. The limits are only printed; the exit status
  // does not depend on them.
  std::printf("list Load+Save: 10k games %.1f ms, 100k games %.1f ms, ratio %.2f (linear: about 10, limit 12; "
              "100k limit 100 ms)\n",
              small, large, large / small);
  std::filesystem::remove_all(dir);
  return 0;
}

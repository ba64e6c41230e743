// The update check's CRC-32 against zlib's crc32 on the same 100 MB buffer, in the same run.
// Prints each one's best time of several rounds in GB/s and the ratio (ours / zlib's speed);
// the target is a ratio of at least 1.0.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "net/update_check.h"

namespace {

double BestSeconds(const std::function<uint32_t()>& run, uint32_t& result) {
  double best = 1e9;
  for (int round = 0; round < 7; ++round) {
    auto start = std::chrono::steady_clock::now();
    result = run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main() {
  const size_t size = 100u * 1000 * 1000;
  std::vector<unsigned char> data(size);
  uint32_t x = 12345;
  for (auto& b : data) b = static_cast<unsigned char>((x = x * 1103515245u + 12345u) >> 24);

  uint32_t ours = 0, theirs = 0;
  double tOurs = BestSeconds([&] { return Crc32(data.data(), data.size()); }, ours);
  double tZlib = BestSeconds([&] { return static_cast<uint32_t>(crc32(0L, data.data(), static_cast<uInt>(size))); },
                             theirs);
  if (ours != theirs) {
    std::printf("crc32 mismatch: %08x vs zlib %08x\n", ours, theirs);
    return 1;
  }
  std::printf("Crc32 %.2f GB/s, zlib crc32 %.2f GB/s, ratio %.2f\n", size / tOurs / 1e9, size / tZlib / 1e9,
              tZlib / tOurs);
  return 0;
}

// Writes a large synthetic replay log for the tally benchmark: records of about 60 bytes with
// nanosecond ticks at a varying rate of some tens of thousands a minute, and a restart (START,
// ticks from 0 again) every few million records. The same arguments give the same file.

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_random.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OUTPUT BYTES\n", argv[0]);
    return 1;
  }
  unsigned long long wanted = std::strtoull(argv[2], nullptr, 10);
  std::FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::vector<char> buffer(1 << 20);
  std::setvbuf(file, buffer.data(), _IOFBF, buffer.size());

  static const char* const kSymbols[] = {"ABX", "KLMN", "QRS", "TUVW", "ZYX", "EFGH"};
  static const char* const kVenues[] = {"XNAS", "XLON", "XETR"};
  constexpr uint64_t kRestartEvery = 4'000'000;
  uint64_t state = 0x9E3779B97F4A7C15ULL;
  unsigned long long written = 0;
  int64_t tick = 0;
  uint64_t records = 0;
  while (written < wanted) {
    if (records != 0 && records % kRestartEvery == 0) {
      written += static_cast<unsigned long long>(
          std::fprintf(file, "START,replay,%" PRIu64 "\n", records));
      tick = 0;
    }
    // About 20,000 records a minute on average, in bursts: gaps of 0 to 6 ms.
    tick += static_cast<int64_t>(nextRandom(state) % 6'000'000);
    uint64_t r = nextRandom(state);
    uint64_t order = nextRandom(state);
    int length = std::fprintf(file,
                              "%" PRId64 ",%" PRIu64 ",%s,%c,%" PRIu64 ".%02" PRIu64 ",%" PRIu64
                              ",ord-%08" PRIx64 ",%s\n",
                              tick, records, kSymbols[r % 6], (r >> 8) % 2 ? 'B' : 'S',
                              90 + (r >> 16) % 20, (r >> 24) % 100, 100 * (1 + (r >> 32) % 50),
                              order >> 32, kVenues[(r >> 40) % 3]);
    written += static_cast<unsigned long long>(length);
    ++records;
  }
  if (std::fclose(file) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(stderr, "%s: %" PRIu64 " records, %llu bytes\n", argv[1], records, written);
  return 0;
}

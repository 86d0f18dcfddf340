#pragma once
// The benchmarks' source of random numbers: xorshift64*, the same sequence on every machine, so
// that a generated log or series is the same wherever it is made.

#include <cstdint>

inline uint64_t nextRandom(uint64_t& state) {
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  return state * 2685821657736338717ULL;
}

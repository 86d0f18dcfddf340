/*
 * Turns consecutive 64-byte blocks into line feed masks, one 64-bit mask per block. The overload
 * that names a scan dispatches to the AVX2 loop or to lineFeedMask block by block; the other
 * overload chooses the scan once per process from the CPU check and passes it on.
 */
#include "tally/buffer_scan.h"

#if PPM_VECTOR_SCAN
#include <immintrin.h>
#endif

namespace buffer_scan {

namespace {

void masksBlockwise(const char* bytes, size_t blocks, uint64_t* masks) {
  for (size_t block = 0; block < blocks; ++block) masks[block] = lineFeedMask(bytes + 64 * block);
}

#if PPM_VECTOR_SCAN
// Compiled for AVX2 whatever the rest of the build targets, so it must run only where
// hasAvx2MaskScan() is true.
[[gnu::target("avx2")]] void masksAvx2(const char* bytes, size_t blocks, uint64_t* masks) {
  const __m256i lineFeed = _mm256_set1_epi8('\n');
  for (size_t block = 0; block < blocks; ++block) {
    const char* at = bytes + 64 * block;
    __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
    auto lowBits = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, lineFeed)));
    auto highBits = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, lineFeed)));
    // A line feed at byte 40 is bit 8 of the high half, so bit 40 here.
    masks[block] = uint64_t{lowBits} | uint64_t{highBits} << 32;
  }
}
#endif

}  // namespace

bool hasAvx2MaskScan() {
#if PPM_VECTOR_SCAN
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
#else
  return false;
#endif
}

void lineFeedMasks(MaskScan scan, const char* bytes, size_t blocks, uint64_t* masks) {
#if PPM_VECTOR_SCAN
  if (scan == MaskScan::avx2) return masksAvx2(bytes, blocks, masks);
#else
  (void)scan;
#endif
  masksBlockwise(bytes, blocks, masks);
}

void lineFeedMasks(const char* bytes, size_t blocks, uint64_t* masks) {
  static const MaskScan fastest = hasAvx2MaskScan() ? MaskScan::avx2 : MaskScan::blockwise;
  lineFeedMasks(fastest, bytes, blocks, masks);
}

}  // namespace buffer_scan

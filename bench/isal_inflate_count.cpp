// ISA-L's streaming inflate in the loop of inflate_count_baseline.cpp: 4096-byte reads of a
// gzip file, 4096 bytes of output at a time, line feeds counted with memchr, member after
// member. It measures whether ISA-L is worth using for gzip'd logs.

#include <isa-l/igzip_lib.h>

#include <cstdio>
#include <cstdlib>

#include "count_baseline.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE.gz [OUTPUT-BUFFER-BYTES]\n", argv[0]);
    return 1;
  }
  size_t outputSize = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 4096;
  int fd = openOrExit(argv[1]);
  static inflate_state state;
  isal_inflate_init(&state);
  state.crc_flag = ISAL_GZIP;
  unsigned char input[4096];
  unsigned char* output = static_cast<unsigned char*>(std::malloc(outputSize));
  unsigned long long lineFeeds = 0;
  bool atEnd = false;
  bool betweenMembers = false;  // a member has just ended; the file may end here
  for (;;) {
    if (state.avail_in == 0 && !atEnd) {
      size_t count = readOrExit(fd, input, sizeof input, argv[1]);
      atEnd = count == 0;
      if (atEnd && betweenMembers) break;
      state.next_in = input;
      state.avail_in = static_cast<uint32_t>(count);
    }
    state.next_out = output;
    state.avail_out = static_cast<uint32_t>(outputSize);
    int status = isal_inflate(&state);
    if (status < 0) {
      std::fprintf(stderr, "%s: isa-l error %d\n", argv[1], status);
      return 1;
    }
    size_t produced = outputSize - state.avail_out;
    lineFeeds += countLineFeeds(output, produced);
    betweenMembers = state.block_state == ISAL_BLOCK_FINISH;
    if (state.block_state == ISAL_BLOCK_FINISH) {
      if (state.avail_in == 0 && atEnd) break;
      // The next member: keep the unread input across the reset.
      const uint8_t* nextIn = state.next_in;
      uint32_t availIn = state.avail_in;
      isal_inflate_reset(&state);
      state.crc_flag = ISAL_GZIP;
      state.next_in = const_cast<uint8_t*>(nextIn);
      state.avail_in = availIn;
    } else if (atEnd && state.avail_in == 0 && produced == 0) {
      std::fprintf(stderr, "%s: unexpected end of compressed data\n", argv[1]);
      return 1;
    }
  }
  std::printf("%llu\n", lineFeeds);
  return 0;
}

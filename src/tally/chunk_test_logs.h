#pragma once
// Test support: small logs that put the lines where a log counted in pieces (chunks of a file,
// members of a compressed one) could go wrong: restarts, bad ticks, CRLF line ends, windows
// that continue, jump and come back, lines that are no record, unterminated last lines.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

inline constexpr int64_t kTestMinute = 60'000'000'000;

/// The logs, each with something at every line.
inline std::vector<std::string> chunkTestLogs() {
  const std::string minute = "60000000000";
  return {
      "",
      "0,a\n",
      // Windows that continue across a boundary, step on, jump, and come back.
      "0,a\n10,b\n20,c\n" + minute + ",d\n" + minute + ",e\n300000000000,f\n120000000000,g\n",
      // Restarts just before and after a boundary, in a row, before any record, and first.
      "START,x\n0,a\n" + minute + ",b\nSTART,\n0,c\n30000000000,d\nSTART,\nSTART,\n" + minute +
          ",e\n",
      "START,\nSTART,\n" + minute + ",a\n",
      "120000000000,a\nSTART,\n" + minute + ",b\nSTART,\nSTART,\n0,c\n",
      // Restarts in chunks without records, between records in other windows.
      "180000000000,a\nSTART,\n\n\nSTART,\n" + minute + ",b\nSTART,\nx\n" + minute + ",c\n",
      // Bad ticks at boundaries, and lines that are no record.
      "bad,a\n0,a\n,\nstart,x\n0,b\nSTART\n\n\t0,c\n 0,d\n" + minute + " ,e\n0x10,f\n",
      // CRLF line ends, and a carriage return alone before a boundary.
      "0,a\r\n" + minute + ",b\r\nbad,c\r\n\r\n0,d\r\r\n",
      // Negative ticks and windows below zero.
      "-1,a\n-" + minute + ",b\n-" + minute + ",c\n0,d\n-120000000000,e\n",
      // The extreme ticks and offsets that wrap.
      "9223372036854775807,a\nSTART,\n9223372036854775807,b\nSTART,\n9223372036854775807,c\n"
      "-9223372036854775808,d\n",
      // An unterminated last line (a record, a restart), and no line feed at all.
      "0,a\n" + minute + ",b\n" + minute + ",c",
      "0,a\n" + minute + ",b\nSTART,",
      minute + ",a",
  };
}

/// A log of random lines: records in a few windows around a moving one, restarts, bad ticks,
/// lines to trim and lines that are no record.
inline std::string randomLog(std::mt19937_64& random, size_t lines) {
  std::string log;
  int64_t minute = 3;
  for (size_t i = 0; i < lines; ++i) {
    const uint64_t pick = random() % 20;
    const int64_t tick = (minute + static_cast<int64_t>(random() % 3) - 1) * kTestMinute +
                         static_cast<int64_t>(random() % 60) * 1'000'000'000;
    if (pick < 12) log += std::to_string(tick) + ",r";
    if (pick == 12) log += "START,";
    if (pick == 13) log.append("bad").append(std::to_string(i)).append(",x");
    if (pick == 14) log.append("\t").append(std::to_string(tick)).append(",t\r");
    if (pick == 15) minute += static_cast<int64_t>(random() % 5) - 2;
    if (pick == 16) log += "START";
    if (pick == 17) log += std::to_string(-tick) + ",n";
    log += "\n";
  }
  if (random() % 2 == 0) log += "0,unterminated";
  return log;
}

/// A file holding the text, removed with this object; open for reading as `fd`.
class LogFile {
 public:
  explicit LogFile(const std::string& text) {
    path_ = testing::TempDir() + "chunk_test_log_XXXXXX";
    const int out = ::mkstemp(path_.data());
    EXPECT_GE(out, 0);
    EXPECT_EQ(::write(out, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(out);
    fd = ::open(path_.c_str(), O_RDONLY);
  }
  ~LogFile() {
    ::close(fd);
    ::unlink(path_.c_str());
  }
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  int fd = -1;

 private:
  std::string path_;
};

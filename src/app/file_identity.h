#pragma once
// Whether two open or named files are one: the same device and inode, whatever the names or
// links that lead to them.

#include <sys/stat.h>

inline bool isSameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

# 64-bit ARM, no SSE2 (Debian arm64).
set(ppm_cross_arch arm64)
set(ppm_cross_triplet aarch64-linux-gnu)
set(ppm_cross_multiarch aarch64-linux-gnu)
set(ppm_cross_processor aarch64)
set(ppm_cross_qemu qemu-aarch64)
set(ppm_cross_loader ld-linux-aarch64.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

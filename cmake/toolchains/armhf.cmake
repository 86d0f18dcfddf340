# 32-bit ARM with hardware floating point (Debian armhf).
set(ppm_cross_arch armhf)
set(ppm_cross_triplet arm-linux-gnueabihf)
set(ppm_cross_multiarch arm-linux-gnueabihf)
set(ppm_cross_processor arm)
set(ppm_cross_qemu qemu-arm)
set(ppm_cross_loader ld-linux-armhf.so.3)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

# IBM Z, 64-bit big-endian (Debian s390x).
set(ppm_cross_arch s390x)
set(ppm_cross_triplet s390x-linux-gnu)
set(ppm_cross_multiarch s390x-linux-gnu)
set(ppm_cross_processor s390x)
set(ppm_cross_qemu qemu-s390x)
set(ppm_cross_loader ld64.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

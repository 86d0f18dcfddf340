# 32-bit x86, doubles computed in x87 registers (Debian i386).
set(ppm_cross_arch i386)
set(ppm_cross_triplet i686-linux-gnu)
set(ppm_cross_multiarch i386-linux-gnu)
set(ppm_cross_processor i686)
set(ppm_cross_qemu qemu-i386)
set(ppm_cross_loader ld-linux.so.2)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

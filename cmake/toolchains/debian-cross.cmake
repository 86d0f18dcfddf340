# Cross-building for a Debian architecture with Debian's cross compiler, and running what is built
# with qemu-user. Included by the architecture's file, which sets:
#   ppm_cross_triplet    the compiler's prefix and its C library folder, /usr/<triplet>
#   ppm_cross_multiarch  Debian's library folder of the architecture, lib/<multiarch>
#   ppm_cross_processor  CMAKE_SYSTEM_PROCESSOR
#   ppm_cross_qemu       the qemu-user program
#   ppm_cross_loader     the program loader's name in /lib
# The libraries (zlib, libzstd, ISA-L and the test libraries) come from a sysroot made of the
# architecture's .debs (scripts/cross-test makes it): build-cross/<arch>/sysroot, or the folder
# in the environment variable PPM_CROSS_SYSROOT. The C and C++ runtime are the cross compiler's.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${ppm_cross_processor})
set(CMAKE_CXX_COMPILER ${ppm_cross_triplet}-g++-12)
set(CMAKE_C_COMPILER ${ppm_cross_triplet}-gcc-12)
set(CMAKE_LIBRARY_ARCHITECTURE ${ppm_cross_multiarch})

if(DEFINED ENV{PPM_CROSS_SYSROOT})
  set(ppm_cross_sysroot $ENV{PPM_CROSS_SYSROOT})
else()
  get_filename_component(ppm_cross_sysroot
    "${CMAKE_CURRENT_LIST_DIR}/../../build-cross/${ppm_cross_arch}/sysroot" ABSOLUTE)
endif()
set(ppm_cross_libc /usr/${ppm_cross_triplet})

set(CMAKE_FIND_ROOT_PATH ${ppm_cross_sysroot} ${ppm_cross_libc})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The sysroot's libraries need each other (FreeType needs libpng, brotli, ...) when linking.
set(ppm_cross_library_path
  "${ppm_cross_sysroot}/usr/lib/${ppm_cross_multiarch}:${ppm_cross_sysroot}/lib/${ppm_cross_multiarch}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${ppm_cross_library_path}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,-rpath-link,${ppm_cross_library_path}")

# qemu-user finds the loader under -L, the sysroot, where scripts/cross-test links it from the
# cross compiler's C library; the C library and the sysroot's libraries are on the guest's
# library path (-E sets it for the guest only, not for qemu itself). With the C library's folder
# as -L instead, a forked i386 child hangs in qemu 7.2.
set(CMAKE_CROSSCOMPILING_EMULATOR
  ${ppm_cross_qemu} -L ${ppm_cross_sysroot}
  -E LD_LIBRARY_PATH=${ppm_cross_libc}/lib:${ppm_cross_library_path})

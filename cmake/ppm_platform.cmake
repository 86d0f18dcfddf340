# What every build needs of its target so that it reads the same logs and draws the same bytes on
# every architecture.
include(CheckCXXSourceCompiles)

# 64-bit file offsets and times on 32-bit C libraries: without them a log of 2 GiB or more cannot
# be opened (EOVERFLOW), and the font and ppm.png are tested with the 32-bit stat. _TIME_BITS=64
# needs _FILE_OFFSET_BITS=64 and a C library that offers it (glibc 2.34 on); elsewhere it is left
# out. On 64-bit targets both change nothing.
set(CMAKE_REQUIRED_DEFINITIONS -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64)
check_cxx_source_compiles([=[
#include <sys/types.h>
#include <ctime>
static_assert(sizeof(off_t) == 8 && sizeof(time_t) == 8);
int main() { return 0; }
]=] ppm_time_bits_64)
unset(CMAKE_REQUIRED_DEFINITIONS)
add_compile_definitions(_FILE_OFFSET_BITS=64)
if(ppm_time_bits_64)
  add_compile_definitions(_TIME_BITS=64)
endif()

# Pixel positions are doubles truncated to the 1/64-pixel grid and tick values are added up:
# where the target computes doubles in the 80-bit x87 registers (32-bit x86), a value rounded
# from 80 bits can land on the other side of a grid line than on every other target, which moves
# pixels and labels. -ffloat-store rounds every stored value to a double (g++ has no
# -fexcess-precision=standard for C++). Other targets compute in doubles and are left alone.
check_cxx_source_compiles([=[
#include <cfloat>
#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 2
#error "doubles are computed as doubles"
#endif
int main() { return 0; }
]=] ppm_x87_excess_precision)
if(ppm_x87_excess_precision)
  add_compile_options(-ffloat-store)
endif()
if(ppm_x87_excess_precision)
  message(STATUS "ppm: doubles rounded from x87 registers on every store (-ffloat-store)")
endif()

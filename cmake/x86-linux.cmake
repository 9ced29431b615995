# Toolchain for the 32-bit x86 build (Quorvel19X86) on an x86-64 Linux
# machine with GCC's multilib support: the same compilers, told -m32, and
# Debian's 32-bit library folders. Doubles are computed in SSE2 registers as
# on x64, not in the x87 unit's 80-bit ones: the same input gives the same
# answers on both.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

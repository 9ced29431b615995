# Some x86-64 kernels are built without 32-bit support: no 32-bit program
# starts there ("Exec format error"). On such a kernel the 32-bit build runs
# its programs through user-mode emulation (qemu-i386, Debian's qemu-user):
# CMAKE_CROSSCOMPILING_EMULATOR makes test discovery and ctest run the test
# programs through it, and QVL_X86_LAUNCHER is the same prefix for the tests
# that start the 32-bit runner as a child process. Where the kernel runs
# 32-bit programs, nothing is prefixed. An emulator given on the command line
# (-DCMAKE_CROSSCOMPILING_EMULATOR=...) is taken as it is.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  set(probe_dir ${CMAKE_BINARY_DIR}/CMakeFiles/qvl-x86-probe)
  file(WRITE ${probe_dir}/probe.cpp "int main() { return 0; }\n")
  try_compile(qvl_probe_built ${probe_dir}/build ${probe_dir}/probe.cpp
              COPY_FILE ${probe_dir}/probe OUTPUT_VARIABLE probe_output)
  if(NOT qvl_probe_built)
    message(FATAL_ERROR "QVL_X86: cannot link a 32-bit program (g++-multilib missing?):\n${probe_output}")
  endif()
  execute_process(COMMAND ${probe_dir}/probe RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
  if(NOT probe_result EQUAL 0)
    find_program(QVL_QEMU_I386 qemu-i386)
    if(NOT QVL_QEMU_I386)
      message(FATAL_ERROR "QVL_X86: this kernel cannot run 32-bit programs and qemu-i386 "
                          "(package qemu-user) is not installed; tools/setup.sh installs it")
    endif()
    set(CMAKE_CROSSCOMPILING_EMULATOR ${QVL_QEMU_I386} CACHE STRING
        "Runs the 32-bit programs of this build (the kernel cannot)")
  else()
    set(CMAKE_CROSSCOMPILING_EMULATOR "" CACHE STRING "Runs the 32-bit programs of this build (none: the kernel can)")
  endif()
endif()

# The emulator as a shell command prefix, each word quoted.
set(QVL_X86_LAUNCHER "")
foreach(word ${CMAKE_CROSSCOMPILING_EMULATOR})
  string(APPEND QVL_X86_LAUNCHER "'${word}' ")
endforeach()
if(CMAKE_CROSSCOMPILING_EMULATOR)
  # The longest tests take about 8 minutes through qemu-i386 on a busy
  # machine (a tenth of that natively).
  set(QVL_TEST_TIMEOUT 1800)
  message(STATUS "x86 programs run through ${CMAKE_CROSSCOMPILING_EMULATOR}")
else()
  message(STATUS "x86 programs run natively")
endif()

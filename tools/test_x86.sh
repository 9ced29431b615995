#!/usr/bin/env bash
# Builds the x86 deliverable Quorvel19X86 with a 32-bit stand-in host and
# 32-bit tests (-m32, in build-x86), runs the tests against it through the
# 32-bit host, and checks that the sample drawing gives the same report on
# x86 as on x64 (the x64 runner and Quorvel19X64 come from build). On a
# kernel that cannot start 32-bit programs, every 32-bit program (the tests,
# and the runner they and the comparison start) runs through qemu-i386
# (cmake/x86-emulator.cmake). Prints each stage's wall time.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib.sh
bash tools/setup.sh
jobs=$(qvl_jobs)

# Line tables only (-g1), as in the sanitizer build: the same code, a
# quicker build.
qvl_configure build-x86 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DQVL_X86=ON
emulator=$(sed -n 's/^CMAKE_CROSSCOMPILING_EMULATOR:[A-Z]*=//p' build-x86/CMakeCache.txt | tr ';' ' ')
if [ -n "$emulator" ]; then
  echo "x86: this kernel cannot run 32-bit programs: the x86 tests and the report comparison run through $emulator"
else
  echo "x86: this kernel runs 32-bit programs: the x86 tests and the report comparison run natively"
fi

qvl_stage x86-build cmake --build build-x86 -j"$jobs"
qvl_stage x86-test ctest --test-dir build-x86 --output-on-failure -j"$jobs"

# The same release's module on both architectures, each loaded by its own
# runner, must write the same report, byte for byte.
compare() {
  [ -f build/CMakeCache.txt ] || qvl_configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build -j"$jobs" --target qvl-host Quorvel19X64
  local out sample name
  out=$(mktemp -d)
  for sample in samples/*.json; do
    name=$(basename "$sample" .json)
    ./build/host/qvl-host --module build/modules/Quorvel19X64.so "$sample" "$out/$name.x64.json"
    $emulator ./build-x86/host/qvl-host --module build-x86/modules/Quorvel19X86.so "$sample" "$out/$name.x86.json"
    if ! diff -u "$out/$name.x64.json" "$out/$name.x86.json"; then
      echo "$sample: the x86 report differs from the x64 report" >&2
      rm -rf "$out"
      return 1
    fi
    echo "$sample: same report on x86 and x64${emulator:+ (x86 through $emulator)}"
  done
  rm -rf "$out"
}
qvl_stage x86-compare compare

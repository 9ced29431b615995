#!/usr/bin/env bash
# Builds everything and runs every test; then, unless QVL_SKIP_SANITIZE=1,
# builds and runs the tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer (clang, in build-asan: the same build makes the
# fuzz targets of tools/fuzz.sh). Prints each stage's wall time.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib.sh
bash tools/setup.sh
jobs=$(qvl_jobs)

# Line tables only (-g1), as in the other builds: the same code, a quicker
# build.
qvl_configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DQVL_BUILD_BENCH=ON
qvl_stage plain-build cmake --build build -j"$jobs"
qvl_stage plain-test ctest --test-dir build --output-on-failure -j"$jobs"

if [ "${QVL_SKIP_SANITIZE:-0}" != 1 ]; then
  qvl_configure_asan
  qvl_stage asan-build cmake --build build-asan -j"$jobs"
  ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    qvl_stage asan-test ctest --test-dir build-asan --output-on-failure -j"$jobs"
fi

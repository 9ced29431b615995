#!/usr/bin/env bash
# Builds everything and runs every test; then, unless QVL_SKIP_SANITIZE=1,
# builds and runs the tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
jobs=$(nproc)
# Boost.Geometry units are heavy to compile, above all with the sanitizers:
# allow about 3 GiB of memory per compile job.
mem_gib=$(awk '/MemTotal/ {print int($2 / 1048576)}' /proc/meminfo)
mem_jobs=$(( mem_gib / 3 > 0 ? mem_gib / 3 : 1 ))
[ "$jobs" -gt "$mem_jobs" ] && jobs=$mem_jobs

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVL_BUILD_BENCH=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

if [ "${QVL_SKIP_SANITIZE:-0}" != 1 ]; then
  # Line tables only (-g1): the sanitizers' reports keep their file and line,
  # and the Boost.Geometry units compile about a quarter faster.
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DQVL_SANITIZE=ON
  cmake --build build-asan -j"$jobs"
  ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j"$jobs"
fi

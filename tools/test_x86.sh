#!/usr/bin/env bash
# Builds the x86 deliverable Quorvel19X86 with a 32-bit stand-in host and
# 32-bit tests (-m32, in build-x86), runs the tests against it through the
# 32-bit host, and checks that the sample drawing gives the same report on
# x86 as on x64 (the x64 runner and Quorvel19X64 come from build).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
jobs=$(nproc)
# As in tools/test.sh: about 3 GiB of memory per compile job.
mem_gib=$(awk '/MemTotal/ {print int($2 / 1048576)}' /proc/meminfo)
mem_jobs=$(( mem_gib / 3 > 0 ? mem_gib / 3 : 1 ))
[ "$jobs" -gt "$mem_jobs" ] && jobs=$mem_jobs

# Line tables only (-g1), as in the sanitizer build: the same code, a
# quicker build.
cmake -S . -B build-x86 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DQVL_X86=ON

# Some kernels are built without 32-bit support and cannot start a 32-bit
# program at all. There the module and the 32-bit host are still built (so
# the x86 sources compile and link), and the run is said to be skipped.
probe=$(mktemp -d)
printf 'int main() { return 0; }\n' > "$probe/probe.cpp"
if ! { g++ -m32 "$probe/probe.cpp" -o "$probe/probe" && "$probe/probe"; } 2>/dev/null; then
  rm -rf "$probe"
  cmake --build build-x86 -j"$jobs" --target Quorvel19X86 qvl-host
  echo "x86: Quorvel19X86 and the 32-bit host built; this machine's kernel cannot run 32-bit programs, so the x86 tests and the x86/x64 report comparison were skipped"
  exit 0
fi
rm -rf "$probe"
cmake --build build-x86 -j"$jobs"
ctest --test-dir build-x86 --output-on-failure -j"$jobs"

# The same release's module on both architectures, each loaded by its own
# runner, must write the same report, byte for byte.
[ -d build ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs" --target qvl-host Quorvel19X64
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for sample in samples/*.json; do
  name=$(basename "$sample" .json)
  ./build/host/qvl-host --module build/modules/Quorvel19X64.so "$sample" "$out/$name.x64.json"
  ./build-x86/host/qvl-host --module build-x86/modules/Quorvel19X86.so "$sample" "$out/$name.x86.json"
  if ! diff -u "$out/$name.x64.json" "$out/$name.x86.json"; then
    echo "$sample: the x86 report differs from the x64 report" >&2
    exit 1
  fi
  echo "$sample: same report on x86 and x64"
done

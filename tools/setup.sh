#!/usr/bin/env bash
# Installs what the build needs from Debian's packages, when it is missing.
set -euo pipefail
pkgs=(g++ make ninja-build cmake ccache libboost1.81-dev libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev)
# The sanitizer build and the fuzz targets (tools/test.sh, tools/fuzz.sh):
# clang with libFuzzer and the sanitizer runtimes.
pkgs+=(clang-14 libclang-rt-14-dev)
# The x86 build (tools/test_x86.sh): -m32 and the 32-bit C++ runtime.
pkgs+=(g++-multilib)

install() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
  fi
}
install "${pkgs[@]}"

# A kernel built without 32-bit support starts no 32-bit program: there the
# x86 build runs its programs through user-mode emulation (qemu-i386).
probe=$(mktemp -d)
printf 'int main() { return 0; }\n' > "$probe/probe.cpp"
if ! { g++ -m32 "$probe/probe.cpp" -o "$probe/probe" && "$probe/probe"; } 2>/dev/null; then
  install qemu-user
fi
rm -rf "$probe"

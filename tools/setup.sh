#!/usr/bin/env bash
# Installs what the build needs from Debian's packages, when it is missing.
set -euo pipefail
pkgs=(g++ make cmake ccache libboost1.81-dev libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev)
# The fuzz targets (tools/fuzz.sh): clang with libFuzzer and the sanitizer runtimes.
pkgs+=(clang-14 libclang-rt-14-dev)
# The x86 build (tools/test_x86.sh): -m32 and the 32-bit C++ runtime.
pkgs+=(g++-multilib)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

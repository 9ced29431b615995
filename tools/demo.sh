#!/usr/bin/env bash
# Builds the plug-in and the stand-in host, then lets the host load the
# plug-in and run the LISP calls of the sample drawing.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh >&2
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
cmake --build build -j"$(nproc)" --target qvl-host Quorvel25X64 >&2
./build/host/qvl-host samples/demo.json

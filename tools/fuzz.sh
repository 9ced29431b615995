#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ in the sanitizer build (build-asan:
# clang, AddressSanitizer and UndefinedBehaviorSanitizer in everything,
# libFuzzer's coverage in the libraries and modules; after tools/test.sh
# only the targets themselves are left to build) and runs each for a bounded time from its seed corpus. Fails
# on any finding: a crash, a sanitizer report, a failed check, a hang or a
# leak; the input that found it is kept in build-asan/findings/. Runs as
# many targets at once as there are compile jobs (tools/lib.sh).
#
#   QVL_FUZZ_SECONDS  seconds per target (default 60)
#   QVL_FUZZ_TARGETS  the targets to run (default: chains drawings engine)
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib.sh
bash tools/setup.sh
jobs=$(qvl_jobs)

seconds=${QVL_FUZZ_SECONDS:-60}
targets=(${QVL_FUZZ_TARGETS:-chains drawings engine})

qvl_configure_asan >&2
qvl_stage fuzz-build cmake --build build-asan -j"$jobs" --target "${targets[@]/#/fuzz_}" >&2

findings=build-asan/findings
mkdir -p "$findings"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
passed=0
failed=0
start=$(date +%s)
qvl_child_cpu
cpu=$QVL_CHILD_CPU
# One target: its log in $findings, its status in the scratch folder.
run_target() {
  local t=$1 code=0
  # New inputs go to a scratch folder; the committed seeds stay as they are.
  mkdir -p "$work/$t"
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "build-asan/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 \
      -print_final_stats=1 -artifact_prefix="$findings/$t-" "$work/$t" "fuzz/corpus/$t" >"$findings/$t.log" 2>&1 ||
    code=$?
  echo "$code" > "$work/$t.status"
}
# As many targets at once as there are jobs (each is one process), each for
# its own time.
running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
  run_target "$t" &
  running=$((running + 1))
done
wait
for t in "${targets[@]}"; do
  log="$findings/$t.log"
  if [ "$(cat "$work/$t.status")" = 0 ]; then
    echo "fuzz_$t: $(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$') inputs, no finding"
    passed=$((passed + 1))
  else
    status=1
    failed=$((failed + 1))
    echo "fuzz_$t: FINDING (input and log in $findings/)"
    { grep -v -E '^#[0-9]+.*(NEW|REDUCE|pulse|RELOAD)' "$log" || true; } | tail -80
  fi
done
echo "fuzz: $passed passed, $failed failed"
qvl_child_cpu
echo "stage fuzz-run: $(( $(date +%s) - start )) s (CPU $(( QVL_CHILD_CPU - cpu )) s)"
exit $status

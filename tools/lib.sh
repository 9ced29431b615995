# Shared by the tools/*.sh scripts (sourced, not run).

# Compile jobs: one per core, but about 3 GiB of memory per job (the
# Boost.Geometry units are heavy to compile, above all with the sanitizers).
qvl_jobs() {
  local jobs mem_gib mem_jobs
  jobs=$(nproc)
  mem_gib=$(awk '/MemTotal/ {print int($2 / 1048576)}' /proc/meminfo)
  mem_jobs=$(( mem_gib / 3 > 0 ? mem_gib / 3 : 1 ))
  [ "$jobs" -gt "$mem_jobs" ] && jobs=$mem_jobs
  echo "$jobs"
}

# qvl_configure DIR ARGS...: configures the build folder DIR with Ninja, or
# with the generator it already has.
qvl_configure() {
  local dir=$1
  shift
  if [ -f "$dir/CMakeCache.txt" ]; then
    cmake -S . -B "$dir" "$@"
  else
    cmake -G Ninja -S . -B "$dir" "$@"
  fi
}

# CPU seconds (user and system) of the shell's finished child processes so
# far, whole seconds.
# (`times` is run in this shell, not in a command substitution's subshell,
# whose children are its own.) Sets QVL_CHILD_CPU.
qvl_child_cpu() {
  local file
  file=$(mktemp)
  times > "$file"
  QVL_CHILD_CPU=$(awk 'NR == 2 {
    t = 0
    for (i = 1; i <= 2; i++) { split($i, p, "m"); t += p[1] * 60 + p[2] }
    printf "%d\n", t }' "$file")
  rm -f "$file"
}

# qvl_stage NAME COMMAND...: runs the command and prints its wall time and
# the CPU time of its processes as "stage NAME: 512 s (CPU 1004 s)" (also
# when it fails; its status is passed on). On a busy machine the CPU time is
# the steadier measure of a stage's work.
qvl_stage() {
  local name=$1 start cpu status=0
  shift
  start=$(date +%s)
  qvl_child_cpu
  cpu=$QVL_CHILD_CPU
  "$@" || status=$?
  qvl_child_cpu
  echo "stage $name: $(( $(date +%s) - start )) s (CPU $(( QVL_CHILD_CPU - cpu )) s)$([ $status = 0 ] || echo " (failed, status $status)")"
  return $status
}

# The sanitizer build (build-asan): clang with AddressSanitizer and
# UndefinedBehaviorSanitizer in everything, and libFuzzer's coverage in every
# library and module, so that the same objects serve the sanitizer test run
# (tools/test.sh) and the fuzz targets (tools/fuzz.sh). Line tables only
# (-g1): the reports keep their file and line. The test programs without
# optimization: clang takes two and a half times as long to compile them
# with -O1, and their run time is spent mostly in the libraries and modules.
qvl_configure_asan() {
  qvl_configure build-asan -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DQVL_TEST_OPTIMIZE=-O0 -DQVL_FUZZ=ON "$@"
}

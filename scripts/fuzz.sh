#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer in build-fuzz/ and runs
# each for a while, two at a time. What a target finds is kept in
# build-fuzz/findings/; the exit status is non-zero when anything was found.
# Usage: scripts/fuzz.sh [seconds per target, 60] [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then targets=(listing reply term base64 time); fi

scripts/deps.sh --fuzz

build=build-fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-16 \
  -DBL_TESTS=ON -DBL_FUZZ=ON -DBL_SANITIZE=ON -DBL_BENCH=OFF -DBL_WERROR=OFF
cmake --build "$build" -j "${BL_JOBS:-4}" --target "${targets[@]/#/fuzz_}"

export QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
mkdir -p "$build/findings"
run() {
  local t=$1 work="$build/corpus/$1"
  mkdir -p "$work"
  # New inputs go to the build's own corpus; the seeds stay as they are.
  if "$build/fuzz_$t" -max_total_time="$seconds" -timeout=20 -detect_leaks=0 -print_final_stats=1 \
      -artifact_prefix="$build/findings/$t-" "$work" "tests/fuzz/corpus/$t" >"$build/fuzz_$t.log" 2>&1; then
    echo "fuzz_$t: nothing found in ${seconds} s ($(ls "$work" | wc -l) new inputs kept)"
  else
    echo "fuzz_$t: FOUND something, see $build/fuzz_$t.log and $build/findings/"
    tail -n 30 "$build/fuzz_$t.log"
    return 1
  fi
}
status=0
running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge 2 ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  run "$t" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
exit "$status"

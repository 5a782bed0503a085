#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with clang into build-fuzz and runs each for SECONDS on a
# working corpus seeded from fuzz/seeds, fuzz/regressions and the samples; fails on any crash.
# Usage: scripts/fuzz.sh [SECONDS per target, default 10]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
build_dir=build-fuzz
# Far above any input of the seeds; an input that takes longer is reported as a hang.
input_timeout=25
# Short runs keep inputs short so that each target runs thousands of them; the regressions are
# replayed whole beforehand. fuzz/README.md shows longer runs with longer inputs.
max_len=16384

scripts/install-deps.sh
# -O1 with line tables: libFuzzer's documented level, half the compile time of -O2 with the
# instrumentation, and the file and line of every frame a report prints.
CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" \
  -DQUILLON_FUZZ=ON -DQUILLON_BUILD_GUI=OFF >/dev/null
mapfile -t targets <"$build_dir/fuzz/targets.txt"
cmake --build "$build_dir" -j "$(nproc)" --target "${targets[@]}"

shopt -s nullglob
export UBSAN_OPTIONS=print_stacktrace=1
mkdir -p "$build_dir/logs"
failed=()

# Runs a fuzzer with the given arguments into a log; on a crash prints the report and the input.
run() {
  local target=$1 log=$2
  shift 2
  if "$build_dir/bin/$target" "$@" >"$log" 2>&1; then
    return 0
  fi
  failed+=("$target")
  # The report from its first line on; a stack overflow's stack alone runs to hundreds.
  local report='ERROR|fuzz property broken|runtime error|Assertion' first
  first=$(grep -n -m1 -E "$report" "$log" | cut -d: -f1 || true)
  sed -n "${first:-1},$((${first:-1} + 40))p" "$log"
  echo "!! $target crashed; full log: $log"
  grep -E 'Test unit written to|^Running: ' "$log" | tail -n 1 |
    sed -E 's/.*(written to|Running:) /!! input: /' || true
  return 1
}

for target in "${targets[@]}"; do
  corpus=$build_dir/corpus/$target
  mkdir -p "$corpus" "$build_dir/crashes/$target"
  regressions=(fuzz/regressions/"$target"/*)
  if [ ${#regressions[@]} -ne 0 ]; then
    echo "== $target: ${#regressions[@]} regression inputs =="
    run "$target" "$build_dir/logs/$target-regressions.log" "${regressions[@]}" || continue
  fi
  # The samples the build lists for the target (fuzz/Targets.cmake), seeds and regressions.
  mapfile -t samples <"$build_dir/fuzz/$target.samples"
  cp "${samples[@]}" fuzz/seeds/"$target"/* "${regressions[@]}" "$corpus"/
  echo "== $target: ${seconds}s =="
  if run "$target" "$build_dir/logs/$target.log" -max_total_time="$seconds" \
    -timeout="$input_timeout" -max_len="$max_len" \
    -artifact_prefix="$build_dir/crashes/$target/" "$corpus"; then
    grep -E '^Done [0-9]+ runs' "$build_dir/logs/$target.log" || true
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "Fuzzers that found a crash: ${failed[*]}"
  echo "Reproduce one with: $build_dir/bin/<target> <input>; a new crash becomes a regression"
  echo "case in fuzz/regressions/<target>/, named after what it shows (see fuzz/README.md)."
  exit 1
fi
echo "No crash found."

#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; then the same tests again in a build
# with the address and undefined-behaviour sanitizers, then a short fuzzing run. Each step says
# how long it took.
set -euo pipefail
cd "$(dirname "$0")/.."

step_started=$SECONDS
# Starts a step: says how long the one before took.
step() {
  if [ -n "${step_name:-}" ]; then
    echo "== ($step_name: $((SECONDS - step_started)) s) =="
  fi
  step_name=$1
  step_started=$SECONDS
  echo "== $1 =="
}

# Most tests wait (on a simulated wire, a chip's reset, another program), so ctest runs three
# for every core.
jobs=$(($(nproc) * 3))

step "Packages"
scripts/install-deps.sh

step "Build"
scripts/build.sh build
step "Tests"
ctest --test-dir build --output-on-failure -j "$jobs"
step "Debian package: build, lint, install into a scratch root"
tests/packaging/check-package.sh build

if [ "${QUILLON_SKIP_SANITIZERS:-}" != "1" ]; then
  step "Sanitizer build (address, undefined behaviour)"
  scripts/build.sh build-sanitize -DQUILLON_SANITIZE=ON
  step "Tests under the sanitizers"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
fi

if [ "${QUILLON_SKIP_FUZZ:-}" != "1" ]; then
  step "Fuzzing (libFuzzer, clang)"
  scripts/fuzz.sh "${QUILLON_FUZZ_SECONDS:-5}"
fi
step "Done"
echo "All tests passed in $SECONDS s."

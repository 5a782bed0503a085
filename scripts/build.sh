#!/usr/bin/env bash
# Configures (scripts/configure.sh) and builds the project into a build folder (default: build).
# Usage: scripts/build.sh [build-dir] [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
shift || true
scripts/configure.sh "$build_dir" "$@"
cmake --build "$build_dir" -j "$(nproc)"

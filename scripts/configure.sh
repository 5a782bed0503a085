#!/usr/bin/env bash
# Configures a build folder (default: build). A plain build takes Debian's hardening flags
# (fortify, stack protector, relro and bind-now, PIE) as dpkg-buildflags gives them, so that the
# programs the tests run are the programs the package ships; a sanitizer build does without them.
# Configuring again with the same arguments changes nothing, so nothing is built again.
# Usage: scripts/configure.sh [build-dir] [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
shift || true
werror=OFF
[ -n "${CI:-}" ] && werror=ON
flags=()
if command -v dpkg-buildflags >/dev/null && [[ " $* " != *" -DQUILLON_SANITIZE=ON "* ]]; then
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  flags=(
    "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
    "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)"
    "-DCMAKE_SHARED_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)"
  )
fi
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_WERROR="$werror" \
  "${flags[@]}" "$@" >/dev/null

#!/usr/bin/env bash
# Builds the programs and makes the Debian package quillon_<version>_<arch>.deb with CPack in a
# build folder (default: build), configuring it first when it is not yet; prints its path.
# Usage: scripts/package.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}

# Configured as scripts/build.sh configures it, hardening flags included; a folder built so
# already is left as it is.
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  scripts/configure.sh "$build_dir" >&2
fi

# A package carries all the programs, optimised and without sanitizers.
cache_value() {
  sed -n "s/^$1:[A-Z]*=//p" "$build_dir/CMakeCache.txt"
}
build_type=$(cache_value CMAKE_BUILD_TYPE)
case "$build_type" in
  Release | RelWithDebInfo) ;;
  *) echo "package.sh: $build_dir is a '$build_type' build; use Release or RelWithDebInfo" >&2
     exit 2 ;;
esac
if [ "$(cache_value QUILLON_SANITIZE)" = "ON" ] ||
   [ "$(cache_value QUILLON_BUILD_GUI)" = "OFF" ]; then
  echo "package.sh: $build_dir is built with sanitizers or without Quillon; use a plain build" >&2
  exit 2
fi
if command -v dpkg-buildflags >/dev/null &&
   [[ "$(cache_value CMAKE_CXX_FLAGS)" != *_FORTIFY_SOURCE* ]]; then
  echo "package.sh: $build_dir is built without Debian's hardening flags; configure it with" >&2
  echo "scripts/configure.sh $build_dir (or build it with scripts/build.sh $build_dir)" >&2
  exit 2
fi

# Progress goes to standard error: standard output is the package's path alone.
cmake --build "$build_dir" -j "$(nproc)" \
  --target quillon quillon-cli bramlet-update quillon_package_files >&2
report=$(cd "$build_dir" && cpack -G DEB)
sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' <<<"$report"

#!/usr/bin/env bash
# Makes the Debian package from a built folder and checks it: unpacked into a scratch root, every
# file lies where the system looks for it, the programs run from there, and lintian finds no
# error. Also checks that `cmake --install` to /usr/local puts things where they are read.
# Usage: tests/packaging/check-package.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build_dir=${1:-build}

readonly APP_DIR=/opt/quillon
readonly PROGRAMS=(quillon quillon-cli bramlet-update quillon-station)
readonly APP_ID=com.vellmar.quillon
readonly SIM_SAMPLE=samples/sim/KM7-HS21.json
readonly SIM_MODEL=KM7-HS21
# The lines Bramlet Update prints when the dongle holds the installed parameters, each matched
# whole: "successfull" alone is also part of its failure line.
readonly DONGLE_SUCCESS_LINES=(
  $'\tUpdate to version 2 successfull :>'
  $'\tPlease reconnect the Bramlet to PC'
)

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The files and links an install holds, as "f PATH" or "l PATH": the programs' folder, the rest
# under prefix, the udev rule in udev_dir, and lintian's overrides in the package only.
expected_contents() {
  local prefix=$1 udev_dir=$2 kind=$3 program
  for program in "${PROGRAMS[@]}"; do
    echo "f $APP_DIR/$program"
    echo "l $prefix/bin/$program"
    echo "f $prefix/share/man/man1/$program.1.gz"
  done
  cat <<EOF
l $APP_DIR/Bramlet Update.exe
f $APP_DIR/deviceparameters.txt
f $udev_dir/60-bramlet.rules
f $prefix/share/applications/$APP_ID.desktop
f $prefix/share/icons/hicolor/128x128/apps/quillon.png
f $prefix/share/metainfo/$APP_ID.metainfo.xml
f $prefix/share/doc/quillon/copyright
f $prefix/share/doc/quillon/changelog.gz
EOF
  if [ "$kind" = package ]; then
    echo "f $prefix/share/lintian/overrides/quillon"
  fi
}

actual_contents() {
  (cd "$1" && find . ! -type d -printf '%y %P\n' | sed 's|^\(.\) |\1 /|')
}

check_contents() {
  local root=$1 what=$2
  shift 2
  if ! diff -u <(expected_contents "$@" | sort) <(actual_contents "$root" | sort) \
      >"$work/contents.diff"; then
    fail "$what: files differ from the expected layout (- missing, + unexpected):"
    cat "$work/contents.diff" >&2
  fi
}

# A link inside root must lead to the expected file inside root; absolute targets are read
# against root, as they would be against / once installed.
check_link() {
  local root=$1 link=$2 expected=$3 target resolved
  target=$(readlink "$root$link") || { fail "$link is not a link"; return; }
  case "$target" in
    /*) resolved=$target ;;
    *) resolved=$(dirname "$link")/$target ;;
  esac
  if [ "$resolved" != "$expected" ]; then
    fail "$link leads to $resolved, not $expected"
  elif [ ! -f "$root$resolved" ] || [ -L "$root$resolved" ]; then
    fail "$link leads to $resolved, which is not a file in the install"
  fi
}

check_links() {
  local root=$1 prefix=$2 program
  check_link "$root" "$APP_DIR/Bramlet Update.exe" "$APP_DIR/bramlet-update"
  for program in "${PROGRAMS[@]}"; do
    check_link "$root" "$prefix/bin/$program" "$APP_DIR/$program"
  done
}

desktop_value() {
  sed -n "s/^$2=//p" "$1"
}

echo "== Package =="
started=$SECONDS
deb=$(scripts/package.sh "$build_dir")
deb=$(realpath "$deb")
version=$(sed -n 's/^#define QUILLON_VERSION "\(.*\)"$/\1/p' \
  "$build_dir/generated/quillon/Version.h")
arch=$(dpkg --print-architecture)
echo "$deb ($((SECONDS - started)) s)"
[ -n "$version" ] || fail "no QUILLON_VERSION in $build_dir/generated/quillon/Version.h"
[ "$(basename "$deb")" = "quillon_${version}_${arch}.deb" ] ||
  fail "package file $(basename "$deb"), not quillon_${version}_${arch}.deb"

for field in Package Version Architecture Maintainer Section Priority Depends Description; do
  [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "control field $field is empty"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
[ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 1 ] || fail "no long description"
# Computed by dpkg-shlibdeps from what the programs link.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libqt6widgets6 libusb-1.0-0 libsystemd0; do
  grep -qwF "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done

# What the package needs can be installed here: its dependencies resolve.
apt-get install --simulate --no-install-recommends -qq "$deb" >"$work/apt.txt" 2>&1 ||
  { fail "the package cannot be installed:"; cat "$work/apt.txt" >&2; }

root=$work/root
dpkg -x "$deb" "$root"
check_contents "$root" "package" /usr /lib/udev/rules.d package
check_links "$root" /usr

# Data 0644 and programs 0755, as Debian wants them.
odd_modes=$(cd "$root" && find . -type f ! -perm 0644 ! -perm 0755 -printf '%m %P\n')
[ -z "$odd_modes" ] || fail "files with unusual modes: $odd_modes"
for program in "${PROGRAMS[@]}"; do
  [ "$(stat -c %a "$root$APP_DIR/$program")" = 755 ] || fail "$APP_DIR/$program is not 0755"
  description=$(file -b "$root$APP_DIR/$program")
  case "$description" in
    ELF*", stripped"*) ;;
    *) fail "$APP_DIR/$program is not a stripped executable: $description" ;;
  esac
  if ldd "$root$APP_DIR/$program" | grep "not found" >&2; then
    fail "$APP_DIR/$program needs libraries that are not installed"
  fi
done

cmp -s samples/deviceparameters.txt "$root$APP_DIR/deviceparameters.txt" ||
  fail "$APP_DIR/deviceparameters.txt is not samples/deviceparameters.txt"
cmp -s packaging/60-bramlet.rules "$root/lib/udev/rules.d/60-bramlet.rules" ||
  fail "the udev rule is not packaging/60-bramlet.rules"

desktop=$root/usr/share/applications/$APP_ID.desktop
[ "$(desktop_value "$desktop" Exec)" = "$APP_DIR/quillon" ] ||
  fail "desktop entry: Exec is not $APP_DIR/quillon"
[ "$(desktop_value "$desktop" Path)" = "$APP_DIR" ] || fail "desktop entry: Path is not $APP_DIR"
icon=$root/usr/share/icons/hicolor/128x128/apps/$(desktop_value "$desktop" Icon).png
if [ -f "$icon" ]; then
  file -b "$icon" | grep -q "128 x 128" || fail "the icon is not 128x128"
else
  fail "desktop entry: no icon ${icon#"$root"}"
fi
desktop-file-validate "$desktop" || fail "desktop-file-validate"

metainfo=$root/usr/share/metainfo/$APP_ID.metainfo.xml
grep -q "<id>$APP_ID</id>" "$metainfo" || fail "metainfo: id is not $APP_ID"
grep -q "<launchable type=\"desktop-id\">$APP_ID.desktop</launchable>" "$metainfo" ||
  fail "metainfo: launchable is not the desktop entry"
appstreamcli validate --no-net "$metainfo" >"$work/appstream.txt" 2>&1 ||
  { fail "appstreamcli validate:"; cat "$work/appstream.txt" >&2; }

for program in "${PROGRAMS[@]}"; do
  page=$root/usr/share/man/man1/$program.1.gz
  [ -f "$page" ] || continue  # reported with the layout
  gzip -t "$page" || { fail "man page of $program: not gzip"; continue; }
  warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || fail "man page of $program: $warnings"
  grep -q "^$program \\\\- " <<<"$(zcat "$page")" ||
    fail "man page of $program: NAME does not start with \"$program \\-\""
done

changelog=$(zcat "$root/usr/share/doc/quillon/changelog.gz")
[[ "$changelog" == "quillon ($version) "* ]] ||
  fail "changelog does not start with quillon ($version)"

echo "== Programs run from the package =="
# The history and anything else a program keeps goes to scratch folders.
export HOME=$work/home XDG_STATE_HOME=$work/state
mkdir -p "$HOME"
if output=$("$root$APP_DIR/quillon-cli" --version 2>&1); then
  grep -qF "$version" <<<"$output" || fail "quillon-cli --version prints '$output', not $version"
else
  fail "quillon-cli --version: $output"
fi
cp "$SIM_SAMPLE" "$work/bramlet.json"
serial=$(sed -n 's/.*"serial": *"\([^"]*\)".*/\1/p' "$SIM_SAMPLE")
firmware=$(sed -n 's/.*"firmware": *"\([^"]*\)".*/\1/p' "$SIM_SAMPLE")
if output=$(cd "$root$APP_DIR" &&
    BRAMLET_SIMULATOR=$work/bramlet.json ./quillon-cli info --model "$SIM_MODEL" 2>&1); then
  echo "$output"
  grep -qF "$serial" <<<"$output" || fail "quillon-cli info: serial number $serial not shown"
  grep -qF "$firmware" <<<"$output" || fail "quillon-cli info: firmware $firmware not shown"
else
  fail "quillon-cli info --model $SIM_MODEL failed: $output"
fi

# The station board checks its profile before anything else: a pin that does not match ends it
# with status 2, without a display or a dongle.
cp "samples/Vellmar/UpdateFiles/$SIM_MODEL/$SIM_MODEL-1.05.kmx" "$work/"
printf '{"station": "check", "models": {"%s": {"firmware": "%s-1.05.kmx", "sha256": "%064d", "version": "1.05"}}}' \
  "$SIM_MODEL" "$SIM_MODEL" 0 >"$work/profile.json"
status=0
output=$(QT_QPA_PLATFORM=offscreen "$root$APP_DIR/quillon-station" "$work/profile.json" 2>&1) ||
  status=$?
[ "$status" = 2 ] || fail "quillon-station with a wrong pin ended with $status, not 2: $output"

# Run from elsewhere, dongle-update takes the parameters file installed beside the program.
cp samples/sim/old-dongle.json "$work/old-dongle.json"
if output=$(cd "$work" &&
    BRAMLET_SIMULATOR=$work/old-dongle.json "$root$APP_DIR/quillon-cli" dongle-update 2>&1); then
  echo "$output"
  for line in "${DONGLE_SUCCESS_LINES[@]}"; do
    grep -qxF "$line" <<<"$output" ||
      fail "quillon-cli dongle-update did not report success: no line '$line'"
  done
else
  fail "quillon-cli dongle-update from another folder failed: $output"
fi

echo "== lintian =="
started=$SECONDS
lintian --fail-on error --display-info "$deb" | tee "$work/lintian.txt" ||
  fail "lintian reports errors"
# The programs are built with Debian's hardening flags (scripts/build.sh); any hardening tag means
# one of them is missing from a program.
if grep -q ' hardening-' "$work/lintian.txt"; then
  fail "lintian finds programs built without Debian's hardening flags:"
  grep ' hardening-' "$work/lintian.txt" >&2
fi
echo "($((SECONDS - started)) s)"

echo "== cmake --install to /usr/local =="
local_root=$work/local
DESTDIR=$local_root cmake --install "$build_dir" --prefix /usr/local >/dev/null
check_contents "$local_root" "cmake --install" /usr/local /etc/udev/rules.d local
check_links "$local_root" /usr/local

if [ "$failures" -ne 0 ]; then
  echo "check-package: $failures failure(s)" >&2
  exit 1
fi
echo "check-package: all checks passed"

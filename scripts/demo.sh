#!/usr/bin/env bash
# The main job on a simulated Bramlet: builds the programs it runs, runs a complete firmware
# update and a KQ-VTR database update in the terminal with quillon-cli, then opens Quillon on the
# first simulated setup. Without a display, quillon-tour plays a technician through Quillon's
# windows on a virtual X server with a window manager and saves screenshots, the updater after
# its update first among them.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
started=$SECONDS
scripts/install-deps.sh

programs=(quillon quillon-cli bramlet-update)
if [ -z "${DISPLAY:-}" ]; then
  programs+=(quillon-tour)
fi
echo "== Building ${programs[*]} into build/bin: the first build takes about 4 minutes on two" \
  "cores, later runs only rebuild what changed"
scripts/configure.sh build
cmake --build build -j "$(nproc)" --target "${programs[@]}"
echo

model=KM7-HS21
work=$(mktemp -d /tmp/quillon-demo.XXXXXX)
cp "samples/sim/$model.json" "$work/bramlet.json"
export BRAMLET_SIMULATOR="$work/bramlet.json"
export BRAMLET_SIM_TRACE="$work/trace.log"
export QUILLON_PROGRAM_FILES="$root/samples"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$work/runtime}"
# The demo's sessions go into a history of its own, not the user's.
export XDG_STATE_HOME="$work/state"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
firmware=$(ls "samples/Vellmar/UpdateFiles/$model/$model"-*.kmx | grep -v -e badsum -e -lf | head -n 1)

echo "== Simulated Bramlet: $BRAMLET_SIMULATOR"
build/bin/quillon-cli info --model "$model"
echo
echo "== Firmware update of the $model with $(basename "$firmware")"
build/bin/quillon-cli update --model "$model" "$firmware"
echo
echo "== After the update"
build/bin/quillon-cli info --model "$model"
echo
echo "The link traffic of this run is in $BRAMLET_SIM_TRACE"
echo

# A second simulated Bramlet with a KQ-VTR behind it: its EEPROM database is updated.
cp samples/sim/KQ-VTR.json "$work/kqvtr.json"
database="samples/Vellmar/Update Files/KQ-VTR/KQ-VTR-0033-small.kdx"
echo "== Database update of the KQ-VTR with $(basename "$database")"
BRAMLET_SIMULATOR="$work/kqvtr.json" BRAMLET_SIM_TRACE="$work/kqvtr-trace.log" \
  build/bin/quillon-cli update --model KQ-VTR --database "$database"
echo
echo "== The sessions of this run, as quillon-cli history shows them"
build/bin/quillon-cli history
echo

# The GUI starts on the dongle as it came, so that it shows the update from the old version.
cp "samples/sim/$model.json" "$work/gui.json"
export BRAMLET_SIMULATOR="$work/gui.json"

if [ -n "${DISPLAY:-}" ]; then
  echo "== Opening Quillon on a fresh simulated $model (close its window to end)"
  cd "$work"
  exec "$root/build/bin/quillon"
fi

shots="$root/screenshots"
echo "== No display: Quillon on a virtual X server with a window manager (Xvfb, openbox)."
echo "   quillon-tour plays the technician: Connect, $model, Go, Update Firmware, the file,"
echo "   Escape and its question (answered No), \"Update Successful\", then a warning, the context"
echo "   menu and the About box (about 10 s)"
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  openbox >/dev/null 2>&1 & wm=$!
  sleep 1
  cd "$1" || exit 1
  status=0
  "$2/build/bin/quillon-tour" "$3" "$4" "$5" || status=$?
  kill $wm 2>/dev/null
  wait $wm 2>/dev/null || true
  exit $status
' _ "$work" "$root" "$model" "$root/$firmware" "$shots"
echo "== Connect while quillon-cli updates the same dongle: Quillon names the program that holds it"
cp "samples/sim/$model.json" "$work/in-use.json"
BRAMLET_SIMULATOR="$work/in-use.json" xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  openbox >/dev/null 2>&1 & wm=$!
  cd "$1" || exit 1
  "$2/build/bin/quillon-cli" update --model "$3" "$4" >/dev/null 2>&1 & holder=$!
  sleep 1
  status=0
  "$2/build/bin/quillon-tour" --in-use "$5" || status=$?
  wait $holder || true
  kill $wm 2>/dev/null
  wait $wm 2>/dev/null || true
  exit $status
' _ "$work" "$root" "$model" "$root/$firmware" "$shots"
echo
echo "Screenshot of the updater after the update: $shots/updater-after-update.png"
echo "The other windows are beside it in $shots"
echo "To use the GUI yourself on a machine with a display:"
echo "  BRAMLET_SIMULATOR=$BRAMLET_SIMULATOR QUILLON_PROGRAM_FILES=$QUILLON_PROGRAM_FILES build/bin/quillon"
echo "Demo done in $((SECONDS - started)) s"

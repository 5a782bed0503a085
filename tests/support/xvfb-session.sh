#!/bin/sh
# Runs a command on a virtual X display of its own (Xvfb) with Qt's X11 platform, as a desktop
# runs a program. Exits 77 (skipped) when xvfb-run is not installed.
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "xvfb-session: xvfb-run is not installed" >&2
  exit 77
fi
QT_QPA_PLATFORM=xcb exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"

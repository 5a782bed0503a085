#!/bin/sh
# Runs a command as a desktop runs a program: on a virtual X display of its own (Xvfb) with Qt's
# X11 platform, and with a D-Bus session of its own when dbus-run-session is there (without one,
# Qt's attempts to reach a session bus leave libdbus's memory behind under the leak checker).
# Exits 77 (skipped) when xvfb-run is not installed.
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "xvfb-session: xvfb-run is not installed" >&2
  exit 77
fi
session=
if command -v dbus-run-session >/dev/null 2>&1; then
  session="dbus-run-session --"
fi
QT_QPA_PLATFORM=xcb exec xvfb-run -a -s "-screen 0 1280x1024x24" $session "$@"

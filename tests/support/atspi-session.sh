#!/bin/sh
# Runs a command as a desktop with a screen reader runs a program: on a virtual X display, with
# its own D-Bus session and accessibility bus, and Qt's AT-SPI bridge on, so that the command's
# accessibility events are sent. Exits 77 (skipped) when a piece of that is not installed.
for tool in xvfb-run dbus-run-session dbus-send; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "atspi-session: $tool is not installed" >&2
    exit 77
  fi
done
exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- sh -c '
  if ! dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
       org.a11y.Bus.GetAddress >/dev/null 2>&1; then
    echo "atspi-session: no accessibility bus (package at-spi2-core)" >&2
    exit 77
  fi
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb
  exec "$@"' atspi-session "$@"

#!/usr/bin/env bash
# Runs a test program on an X display of its own (Xvfb), as a desktop runs the program, so that
# keys pressed through the X server (XTEST, xdotool) reach it as a user's do. The program learns
# it runs there from VIMBREL_X_DISPLAY=1; without Xvfb or xdotool it runs as usual with
# VIMBREL_X_DISPLAY set to the reason, and its tests say they skip. With a D-Bus session of its
# own, the program's accessibility bridge is on, so a screen reader's client (AT-SPI) can ask it
# what it shows; VIMBREL_ATSPI=1 says so.
set -uo pipefail

# Listing the tests needs no display.
for argument in "$@"; do
    if [ "$argument" = "--gtest_list_tests" ]; then
        exec "$@"
    fi
done

for tool in Xvfb xdotool; do
    if ! command -v "$tool" > /dev/null; then
        VIMBREL_X_DISPLAY="skip: $tool is missing" exec "$@"
    fi
done

folder=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3> "$folder/display" > /dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2> /dev/null; rm -rf "$folder"' EXIT
for _ in $(seq 200); do
    [ -s "$folder/display" ] && break
    sleep 0.05
done
export DISPLAY=":$(head -1 "$folder/display")" QT_QPA_PLATFORM=xcb VIMBREL_X_DISPLAY=1
if command -v dbus-run-session dbus-send > /dev/null && [ -x /usr/libexec/at-spi-bus-launcher ]; then
    # The accessibility bus is up before the program starts, which then joins it at once.
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 VIMBREL_ATSPI=1 dbus-run-session -- bash -c \
        'dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
             org.a11y.Bus.GetAddress > /dev/null 2>&1; exec "$@"' bash "$@"
else
    VIMBREL_ATSPI="skip: no D-Bus session or AT-SPI bus" "$@"
fi

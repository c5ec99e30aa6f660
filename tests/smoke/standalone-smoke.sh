#!/usr/bin/env bash
# Starts a stand-alone program with a temporary home, checks it is still alive after two seconds and
# shows its window, then asks it to quit with SIGINT and expects a clean exit (status 0). Started where there is no
# display, it must say so and end with status 1, not crash.
set -u
. "$(dirname "$0")/program-lib.sh"
program="$1"
[ -x "$program" ] || { echo "not executable: $program"; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "no display: run under xvfb-run"; exit 1; }

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.config"

# The program's environment: the temporary home. env runs the program in its own place, so $! is the program.
home_env=(HOME="$home" XDG_CONFIG_HOME="$home/.config" TOLVANE_NO_UPDATE_CHECK=1)

env "${home_env[@]}" "$program" >"$home/out.log" 2>&1 &
pid=$!
sleep 2
if ! alive "$pid"; then
    wait "$pid"; status=$?
    echo "the program ended within two seconds (status $status):"; cat "$home/out.log"
    exit 1
fi
name=$(basename "$program")
if ! wait_for_window "$name" "$pid" 10; then
    echo "no window named $name is shown:"; xwininfo -root -tree; kill -KILL "$pid"; cat "$home/out.log"; exit 1
fi
if ! end_program "$pid" INT; then
    echo "the program did not quit within ten seconds of SIGINT"; cat "$home/out.log"; exit 1
fi
[ "$ended_status" -eq 0 ] || { echo "exit status $ended_status after SIGINT:"; cat "$home/out.log"; exit 1; }

env -u DISPLAY -u WAYLAND_DISPLAY "${home_env[@]}" timeout -s KILL 20 "$program" >"$home/headless.log" 2>&1
status=$?
if [ "$status" -ne 1 ] || ! grep -q "no display to show the window on" "$home/headless.log"; then
    echo "started without a display: exit status $status (1 expected, with a message):"; cat "$home/headless.log"
    exit 1
fi
echo "started, stayed up for two seconds and quit cleanly; without a display it said so and ended with status 1"

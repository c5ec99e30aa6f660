#!/usr/bin/env bash
# Starts a stand-alone program with a temporary home, checks it is still alive after two seconds and
# shows its window, then asks it to quit with SIGINT and expects a clean exit (status 0).
set -u
program="$1"
[ -x "$program" ] || { echo "not executable: $program"; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "no display: run under xvfb-run"; exit 1; }

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.config"

HOME="$home" XDG_CONFIG_HOME="$home/.config" TOLVANE_NO_UPDATE_CHECK=1 "$program" >"$home/out.log" 2>&1 &
pid=$!
sleep 2
if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"; status=$?
    echo "the program ended within two seconds (status $status):"; cat "$home/out.log"
    exit 1
fi
# The program's main window carries its name (xwininfo comes with x11-utils, which scripts/setup installs).
# Other tests share the display and open and close windows while the tree is walked, which makes a single
# walk fail now and then; so the tree is read again until the window shows or ten seconds have passed.
name=$(basename "$program")
shown=no
for _ in $(seq 1 50); do
    if xwininfo -root -tree 2>/dev/null | grep -q "\"$name\": ("; then shown=yes; break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
done
if [ "$shown" != yes ]; then
    echo "no window named $name is shown:"; xwininfo -root -tree; kill -KILL "$pid"; cat "$home/out.log"; exit 1
fi
kill -INT "$pid"
for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    echo "the program did not quit within ten seconds of SIGINT"; kill -KILL "$pid"; cat "$home/out.log"; exit 1
fi
wait "$pid"; status=$?
[ "$status" -eq 0 ] || { echo "exit status $status after SIGINT:"; cat "$home/out.log"; exit 1; }
echo "started, stayed up for two seconds and quit cleanly"

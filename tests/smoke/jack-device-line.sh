#!/usr/bin/env bash
# The face's device line while the JACK server named in the set-up does not run, and its end once one starts and
# the player picks it (JackDeviceLine.cpp). Keeps the pictures in the folder given.
#   jack-device-line.sh CHECKER PICTURE_FOLDER
# Skipped (status 77) when jackd is not installed.
set -u
. "$(dirname "$0")/program-lib.sh"
. "$(dirname "$0")/jack-server-lib.sh"
checker="$1"
pictures="$2"
command -v jackd >/dev/null || { echo "jackd is not installed: skipped"; exit 77; }
[ -n "${DISPLAY:-}" ] || { echo "no display: run under xvfb-run"; exit 1; }

work=$(mktemp -d)
checker_pid=""
trap 'leave_jack_check "$work" "$checker_pid"' EXIT
mkdir -p "$pictures" "$work/home/.config"

# The server start_jack_server will start, named before it runs.
export JACK_DEFAULT_SERVER="tolvane-test-$$" JACK_NO_START_SERVER=1 JACK_NO_AUDIO_RESERVATION=1
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" TOLVANE_NO_UPDATE_CHECK=1 \
    timeout 120 "$checker" "$pictures" "$work/ready" >"$work/checker.log" 2>&1 &
checker_pid=$!
for _ in $(seq 1 300); do
    [ -e "$work/ready" ] && break
    alive "$checker_pid" || break
    sleep 0.1
done
[ -e "$work/ready" ] || { echo "the checker did not get as far as the server's start:"; cat "$work/checker.log"; exit 1; }
start_jack_server "$work" 256
wait "$checker_pid"
status=$?
checker_pid=""
grep -v "^Cannot\|^JackShm\|jack server is not running" "$work/checker.log"
[ "$status" -eq 0 ] || { echo "--- jackd"; cat "$work/jackd.log"; }
exit "$status"

#!/usr/bin/env bash
# A program started with JACK named in its settings and no JACK server running, on a 1366 x 768 screen of its own:
# its face says there is no sound, why, and that "Options" picks another device (the screen kept as
# PICTURES/<name>-no-server.png). Then a server starts, and the player picks it: "Options", "Audio/MIDI
# Settings...", the output "system" and the input "system", clicked as a player clicks them. The line goes
# (PICTURES/<name>-picked.png) and the program plays: a sine fed into it comes out. SIGTERM then ends it with
# status 0.
#   jack-pick-later.sh PROGRAM JACK_PROBE PICTURES
# Skipped (status 77) when jackd or the X test extension's library is not there.
set -u
program="$1"
probe="$2"
pictures="$3"
command -v jackd >/dev/null || { echo "jackd is not installed: skipped"; exit 77; }
if [ "${TOLVANE_PICK_SCREEN:-}" = "" ]; then
    screen=$(mktemp -d)
    trap 'rm -rf "$screen"' EXIT
    TOLVANE_PICK_SCREEN="$screen" xvfb-run -a -s "-screen 0 1366x768x24 -fbdir $screen" "$0" "$@"
    exit $?
fi
here="$(dirname "$0")"
. "$here/program-lib.sh"
. "$here/jack-server-lib.sh"
name=$(basename "$program")

work=$(mktemp -d)
program_pid=""
trap 'leave_jack_check "$work" "$program_pid"' EXIT
fail() { echo "$name: $*"; echo "--- program output"; cat "$work/program.log"; exit 1; }
keep() { python3 "$here/screen-png.py" "$TOLVANE_PICK_SCREEN/Xvfb_screen0" "$pictures/$name-$1.png"; }
# geometry TITLE: "X Y" of the program's window of that title, once it is there.
geometry() {
    local line
    for _ in $(seq 1 50); do
        line=$(xwininfo -root -tree | grep "\"$1\": (\"$name\"" | head -n 1)
        [ -n "$line" ] && { echo "$line" | sed 's/.*+\([0-9-]*\)+\([0-9-]*\) *$/\1 \2/'; return 0; }
        sleep 0.1
    done
    return 1
}
click() { python3 "$here/x-click.py" "$1" "$2" || { [ $? -eq 77 ] && { echo "no XTest library: skipped"; exit 77; }; exit 1; }; }
# pick_first X Y: opens the list at that point and clicks its first entry.
pick_first() {
    click "$1" "$2"
    local at
    at=$(geometry menu) || fail "no list opened at ($1, $2)"
    click $(($(echo "$at" | cut -d' ' -f1) + 40)) $(($(echo "$at" | cut -d' ' -f2) + 12))
    sleep 0.5
}

mkdir -p "$pictures" "$work/home/.config"
printf '<PROPERTIES><VALUE name="audioSetup"><DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" %s' \
    'audioInputDeviceName="system"/></VALUE></PROPERTIES>' >"$work/home/.config/$name.settings"
# The server start_jack_server will start, named before it runs.
export JACK_DEFAULT_SERVER="tolvane-test-$$" JACK_NO_START_SERVER=1 JACK_NO_AUDIO_RESERVATION=1
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" TOLVANE_NO_UPDATE_CHECK=1 "$program" >"$work/program.log" 2>&1 &
program_pid=$!
wait_for_window "$name" "$program_pid" 30 || fail "no window of its own was shown"
sleep 1.5
keep no-server

start_jack_server "$work" 256
read -r wx wy <<<"$(geometry "$name")"
click $((wx + 38)) $((wy + 12)) # "Options"
read -r mx my <<<"$(geometry menu)" || fail "\"Options\" opened no menu"
click $((mx + 40)) $((my + 12)) # "Audio/MIDI Settings..."
read -r dx dy <<<"$(geometry "Audio/MIDI Settings")" || fail "no \"Audio/MIDI Settings\" dialog"
sleep 0.5
pick_first $((dx + 298)) $((dy + 104)) # Output: its first device, "system"
pick_first $((dx + 298)) $((dy + 134)) # Input: the same
sleep 1.5
keep picked

timeout 60 "$probe" "$name" 3 110 >"$work/probe.out" 2>&1 || fail "jack-probe failed: $(cat "$work/probe.out")"
level=$(awk '{ print $2 }' "$work/probe.out")
awk -v a="$level" 'BEGIN { exit !(a > 0.01) }' || fail "output level $level once JACK was picked: it does not play"
end_program "$program_pid" TERM || { program_pid=""; fail "did not quit within ten seconds of SIGTERM"; }
program_pid=""
[ "$ended_status" -eq 0 ] || fail "exit status $ended_status after SIGTERM"
echo "$name: no server, then a server picked in \"Options\": it plays (output level $level) and quit cleanly"

#!/usr/bin/env bash
# A stand-alone program started on a 1366 x 768 screen (a display of its own, with no window manager to move it),
# its settings naming a JACK server that does not run: its window must lie inside the screen, title bar and all,
# whatever the size of its face; then it quits cleanly. What the screen showed is kept as
# PICTURES/<name>-1366x768.png: the face, scaled down where it is too large, with the line saying there is no sound.
#   window-on-screen.sh PROGRAM PICTURES
set -u
program="$1"
pictures="$2"
[ -x "$program" ] || { echo "not executable: $program"; exit 1; }
if [ "${TOLVANE_WINDOW_SCREEN:-}" = "" ]; then
    screen=$(mktemp -d)
    trap 'rm -rf "$screen"' EXIT
    TOLVANE_WINDOW_SCREEN="$screen" xvfb-run -a -s "-screen 0 1366x768x24 -fbdir $screen" "$0" "$@"
    exit $?
fi
. "$(dirname "$0")/program-lib.sh"
name=$(basename "$program")

home=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$home"' EXIT
mkdir -p "$home/.config" "$pictures"
printf '<PROPERTIES><VALUE name="audioSetup"><DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" %s' \
    'audioInputDeviceName="system"/></VALUE></PROPERTIES>' >"$home/.config/$name.settings"
# A server name nothing runs under, and none started for it.
HOME="$home" XDG_CONFIG_HOME="$home/.config" TOLVANE_NO_UPDATE_CHECK=1 JACK_DEFAULT_SERVER="tolvane-none-$$" \
    JACK_NO_START_SERVER=1 "$program" >"$home/out.log" 2>&1 &
pid=$!
wait_for_window "$name" "$pid" 20 || { echo "no window of its own was shown:"; cat "$home/out.log"; exit 1; }
# The window settles once the program has decided on its input notice.
sleep 1
id=$(xwininfo -root -tree | grep "\"$name\": (" | awk '{ print $1 }' | head -n 1)
geometry=$(xwininfo -id "$id")
field() { echo "$geometry" | sed -n "s/^ *$1: *//p"; }
x=$(field "Absolute upper-left X")
y=$(field "Absolute upper-left Y")
w=$(field "Width")
h=$(field "Height")
python3 "$(dirname "$0")/screen-png.py" "$TOLVANE_WINDOW_SCREEN/Xvfb_screen0" "$pictures/$name-1366x768.png" ||
    echo "the screen could not be kept"
end_program "$pid" INT || { pid=""; echo "did not quit within ten seconds of SIGINT"; exit 1; }
pid=""
[ "$ended_status" -eq 0 ] || { echo "exit status $ended_status after SIGINT"; cat "$home/out.log"; exit 1; }
if [ "$x" -lt 0 ] || [ "$y" -lt 0 ] || [ $((x + w)) -gt 1366 ] || [ $((y + h)) -gt 768 ]; then
    echo "$name: its window, ${w} x ${h} at ($x, $y), does not lie inside the 1366 x 768 screen"
    exit 1
fi
echo "$name: its window, ${w} x ${h} at ($x, $y), lies inside the 1366 x 768 screen"

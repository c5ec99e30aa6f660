#!/usr/bin/env bash
# Starts a stand-alone program with a temporary home and TOLVANE_SNAPSHOT_DIR set, as a person checking the
# face would, and expects it to write "<name>.png" of the given size by itself and to end with status 0.
#   standalone-snapshot.sh PROGRAM NAME WIDTH HEIGHT
set -u
program="$1" name="$2" width="$3" height="$4"
[ -x "$program" ] || { echo "not executable: $program"; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "no display: run under xvfb-run"; exit 1; }

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.config" "$home/shots"

HOME="$home" XDG_CONFIG_HOME="$home/.config" TOLVANE_NO_UPDATE_CHECK=1 TOLVANE_SNAPSHOT_DIR="$home/shots" \
    timeout 40 "$program" >"$home/out.log" 2>&1
status=$?
[ "$status" -eq 0 ] || { echo "exit status $status:"; cat "$home/out.log"; exit 1; }

png="$home/shots/$name.png"
[ -f "$png" ] || { echo "no $name.png was written:"; ls -la "$home/shots"; cat "$home/out.log"; exit 1; }
# The PNG signature, then the header chunk: width and height as 32-bit big-endian numbers at bytes 16 and 20.
signature=$(od -An -tx1 -N8 "$png" | tr -d ' \n')
[ "$signature" = "89504e470d0a1a0a" ] || { echo "$name.png is not a PNG"; exit 1; }
read -r w1 w2 w3 w4 h1 h2 h3 h4 < <(od -An -tu1 -j16 -N8 "$png")
got_width=$(( (w1 << 24) | (w2 << 16) | (w3 << 8) | w4 ))
got_height=$(( (h1 << 24) | (h2 << 16) | (h3 << 8) | h4 ))
[ "$got_width" -eq "$width" ] && [ "$got_height" -eq "$height" ] ||
    { echo "$name.png is ${got_width}x${got_height}, not ${width}x${height}"; exit 1; }
echo "wrote $name.png at ${width}x${height} and quit cleanly"

#!/usr/bin/env bash
# Starts a stand-alone program in a fresh home full of crafted files: every settings, presets, state, token and
# library file nested a few hundred thousand levels deep (also behind a quote inside a tag or a single-quoted
# string), the versions feed the same (served from a file through TOLVANE_VERSIONS_URL), named pipes where the
# update cache and the face settings belong, and 100 GB sparse files under the presets, library and model names.
# Each time the program must stay up for two seconds, show its window and quit cleanly on SIGINT; afterwards the
# settings files it read must have been set aside as "<name>.broken-<time>" (or be refused and left unread).
#   crafted-files-smoke.sh PROGRAM
set -u
. "$(dirname "$0")/program-lib.sh"
program="$1"
[ -x "$program" ] || { echo "not executable: $program"; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "no display: run under xvfb-run"; exit 1; }
name=$(basename "$program")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# deep FILE KIND: writes a crafted deep text (about a megabyte; 250 KB for the feed, whose download stops at 256 KB).
deep() {
    /usr/bin/python3 - "$1" "$2" <<'PY'
import sys
path, kind = sys.argv[1], sys.argv[2]
texts = {
    "properties": "<PROPERTIES><x'>" + "<a>" * 350000,
    "presets": "<VantrelUserPresets version=\"1\"><preset name=\"x\">" + "<a>" * 350000,
    "userpresets": "<SodrinUserPresets><x a='\"'>" + "<a>" * 350000,
    "tokens": "{\"access_token\":['\"'," + "[" * 1000000,
    "library": "{\"entries\":['\"'," + "[" * 1000000,
    "feed": "{\"products\":['\"'," + "[" * 250000,
}
open(path, "w").write(texts[kind])
PY
}

sparse() { mkdir -p "$(dirname "$1")" && truncate -s 100G "$1"; }

# run CASE: starts the program in the case's home and checks it as described above.
run() {
    local case=$1 home=$work/$1
    local config=$home/.config
    HOME="$home" XDG_CONFIG_HOME="$config" TOLVANE_VERSIONS_URL="$work/feed.json" "$program" >"$home/out.log" 2>&1 &
    local pid=$!
    sleep 2
    if ! alive "$pid"; then
        wait "$pid"; local status=$?
        echo "$case: the program ended within two seconds (status $status):"; tail -20 "$home/out.log"
        return 1
    fi
    if ! wait_for_window "$name" "$pid" 10; then
        echo "$case: no window named $name is shown"; kill -KILL "$pid"; tail -20 "$home/out.log"; return 1
    fi
    if ! end_program "$pid" INT; then
        echo "$case: the program did not quit within ten seconds of SIGINT"; return 1
    fi
    [ "$ended_status" -eq 0 ] || { echo "$case: exit status $ended_status after SIGINT:"; tail -20 "$home/out.log"; return 1; }
    echo "$case: started, kept its window and quit cleanly"
}

deep "$work/feed.json" feed

# Deep files everywhere, and a named pipe where the update cache belongs.
home=$work/deep
config=$home/.config
mkdir -p "$config/Tolvane/Quorrel" "$config/Tolvane/Vantrel/Captures" "$config/Tolvane/Vantrel/T3K" \
    "$config/Tolvane/TONE3000" "$config/Sodrin"
deep "$config/Tolvane/Vantrel Face.settings" properties
deep "$config/Tolvane/Quorrel/board.settings" properties
deep "$config/Tolvane/Vantrel/T3K/session.settings" properties
deep "$config/Tolvane/Vantrel/Presets.xml" presets
deep "$config/Tolvane/Vantrel/Captures/.library.json" library
deep "$config/Tolvane/TONE3000/tokens.json" tokens
deep "$config/Sodrin/UserPresets.xml" userpresets
mkfifo "$config/Tolvane/update_check.json"
run deep || exit 1
# The face and board settings are read at start by the programs that have them: unreadable, they are set aside.
case $name in
    Vantrel|Quorrel)
        ls "$config/Tolvane/" | grep -q '^Vantrel Face.settings.broken-' ||
            { echo "deep: the face settings were not set aside"; ls -la "$config/Tolvane"; exit 1; } ;;
esac
if [ "$name" = Quorrel ]; then
    ls "$config/Tolvane/Quorrel/" | grep -q '^board.settings.broken-' ||
        { echo "deep: board.settings was not set aside"; ls -la "$config/Tolvane/Quorrel"; exit 1; }
fi

# 100 GB sparse files under every name a program reads at start, and a named pipe for the face settings.
home=$work/sparse
config=$home/.config
sparse "$config/Tolvane/Vantrel/Presets.xml"
sparse "$config/Tolvane/Vantrel/Captures/.library.json"
sparse "$config/Tolvane/Vantrel/Captures/A.nam.json"
sparse "$config/Tolvane/Vantrel/Captures/A.nam"
sparse "$config/Sodrin/UserPresets.xml"
sparse "$config/Tolvane/update_check.json"
mkfifo "$config/Tolvane/Vantrel Face.settings"
run sparse || exit 1

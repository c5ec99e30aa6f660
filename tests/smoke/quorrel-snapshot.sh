#!/usr/bin/env bash
# Starts the stand-alone Quorrel with the board's snapshot hook: the plain board, a pedal in the focus view and the
# tuner each write their picture at 2560 x 1600 and end with status 0; a relative folder writes nothing and ends
# non-zero. Keeps the pictures in the folder given as the second argument.
set -u
program="$1"
keep="$2"
[ -x "$program" ] || { echo "not executable: $program"; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "no display: run under xvfb-run"; exit 1; }

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.config" "$home/out"

run() { # folder, then extra VAR=value pairs -> exit status
    local folder="$1"
    shift
    env HOME="$home" XDG_CONFIG_HOME="$home/.config" TOLVANE_NO_UPDATE_CHECK=1 QUORREL_BOARD_COACH=0 \
        QUORREL_BOARD_SNAPSHOT="$folder" "$@" timeout 60 "$program" >"$home/out.log" 2>&1
}

failed=0
check() { # picture name, then extra VAR=value pairs
    local name="$1"
    shift
    run "$home/out" "$@"
    local status=$?
    if [ "$status" -ne 0 ] || [ ! -f "$home/out/$name" ]; then
        echo "$name: status $status, files: $(ls "$home/out")"; cat "$home/out.log"; failed=1
        return
    fi
    local size
    size=$(python3 -c "import struct,sys; d=open(sys.argv[1],'rb').read(24); print('%dx%d' % struct.unpack('>II', d[16:24]))" "$home/out/$name")
    [ "$size" = "2560x1600" ] || { echo "$name is $size, not 2560x1600"; failed=1; }
    mkdir -p "$keep" && cp "$home/out/$name" "$keep/program-$name"
}

check quorrel-board.png QUORREL_BOARD_ENGAGE=2
check quorrel-focus-pherrin.png QUORREL_BOARD_FOCUS=0
check quorrel-tuner.png QUORREL_BOARD_TUNER=1 QUORREL_BOARD_TUNER_HZ=110
check quorrel-micblock.png QUORREL_BOARD_FAKE_BUILTIN_MIC=1 QUORREL_BOARD_ENGAGE=1

(cd "$home" && run "relative" )
status=$?
if [ "$status" -eq 0 ] || [ -e "$home/relative" ]; then
    echo "a relative folder: status $status"; failed=1
fi
[ "$failed" -eq 0 ] && echo "the board's snapshot hook wrote every picture and refused a relative folder"
exit "$failed"

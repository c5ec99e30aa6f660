#!/usr/bin/env bash
# A stand-alone program's first start through JACK, as a new player meets it: a private dummy JACK server at
# 48 kHz, a fresh home folder, a sine fed into the program's inputs by jack-probe.
#   jack-first-start.sh PROGRAM JACK_PROBE [--tuner] [--own-sound]
# Checks: the program's client is listed under its own name; its output is not silent; SIGTERM ends it with exit
# status 0, its client closed (the server logs no broken pipe) and its settings saved; started again with a built-in microphone reported
# (TOLVANE_FAKE_BUILTIN_MIC=1) its input stays muted; once more without, its input is live again. The device lock
# our programs share is there and free once the program is up, and a program started while another holds it joins
# JACK only after it is let go.
# With --own-sound (a pedal that sounds without any input: a room's murmur, bar noises), the muted output need
# only be well below the live one (under a quarter of its level) rather than silent.
# With --tuner (Stennor), the face's picture while the sine plays must show a reading: it differs from the
# picture without a signal, and is kept as tests/output/jack/<name>-reading.png for a look.
# Skipped (status 77) when jackd is not installed.
set -u
. "$(dirname "$0")/program-lib.sh"
. "$(dirname "$0")/jack-server-lib.sh"
program="$1"
probe="$2"
tuner=""
own_sound=""
for option in "${@:3}"; do
    case "$option" in
    --tuner) tuner="--tuner" ;;
    --own-sound) own_sound=1 ;;
    esac
done
# The tuner mutes the guitar while it tunes, as its face's foot switch starts; its levels are measured with the
# guitar passed through (its reading does not depend on that switch).
extra=()
[ "$tuner" = "--tuner" ] && extra=(TOLVANE_STENNOR_PARAMS=mute=0)
name=$(basename "$program")
command -v jackd >/dev/null || { echo "jackd is not installed: skipped"; exit 77; }
[ -n "${DISPLAY:-}" ] || { echo "no display: run under xvfb-run"; exit 1; }

work=$(mktemp -d)
program_pid=""
watcher=""

cleanup() {
    [ -n "$program_pid" ] && kill -KILL "$program_pid" 2>/dev/null
    [ -n "$watcher" ] && kill -KILL "$watcher" 2>/dev/null
    end_server
    clear_jack_leftovers "${JACK_DEFAULT_SERVER:-tolvane-test-none}"
    rm -rf "$work"
}
trap cleanup EXIT
start_jack_server "$work" 256

home="$work/home"
mkdir -p "$home/.config"
settings="$home/.config/$name.settings"

fail() { echo "$name: $*"; echo "--- program output"; cat "$work/program.log" 2>/dev/null; echo "--- jackd"; cat "$work/jackd.log"; exit 1; }

launch() { # launch [VAR=value...]: the program started, nothing waited for
    env HOME="$home" XDG_CONFIG_HOME="$home/.config" TOLVANE_NO_UPDATE_CHECK=1 ${extra[@]+"${extra[@]}"} "$@" "$program" >"$work/program.log" 2>&1 &
    program_pid=$!
}

start() { # start [VAR=value...]: launched, then its window and its JACK client waited for
    # Its client is watched by one client of ours that is open from before the program starts until after it has
    # quit (jack-probe --watch), not by jack_lsp in a loop: every jack_lsp opens and closes a client, and a program
    # that closes one of its own while it takes in that news (it does while it scans its devices) can hang in
    # libjack for good.
    "$probe" --watch "$name" 150 >"$work/watch.out" 2>&1 &
    watcher=$!
    for _ in $(seq 1 100); do
        grep -q '^ready' "$work/watch.out" && break
        alive "$watcher" || fail "the watcher could not reach JACK: $(cat "$work/watch.out")"
        sleep 0.1
    done
    grep -q '^ready' "$work/watch.out" || fail "the watcher did not reach JACK within 10 s"
    launch "$@"
    # Generous waits: the suite runs this beside everything else on a busy machine. The window first: the program
    # settles its audio device (and the input's mute) before its window shows, and its JACK client may close and
    # open again while it does. Measured on the window of this very process, as other tests show windows of the
    # same name on the display.
    if ! wait_for_window "$name" "$program_pid" 60; then
        alive "$program_pid" && fail "no window after 60 s"
        fail "ended before its window showed"
    fi
    # Then its client, seen on three looks in a row.
    local watching
    for _ in $(seq 1 600); do
        watching=1
        alive "$watcher" || watching=""
        grep -q '^seen' "$work/watch.out" && return 0
        alive "$program_pid" || fail "ended before it joined JACK"
        [ -n "$watching" ] || break
        sleep 0.1
    done
    lsp
    fail "no JACK client named $name after 60 s"
}

level() { # the output's RMS level with a sine of 110 Hz (the A string) fed in
    timeout 60 "$probe" "$name" 3 110 >"$work/probe.out" 2>&1 || fail "jack-probe failed or hung: $(cat "$work/probe.out")"
    awk '{ print $2 }' "$work/probe.out"
}

stop() {
    end_program "$program_pid" TERM || { program_pid=""; fail "did not quit within ten seconds of SIGTERM"; }
    program_pid=""
    [ "$ended_status" -eq 0 ] || fail "exit status $ended_status after SIGTERM"
    # The watcher ends once it finds the client gone.
    for _ in $(seq 1 100); do alive "$watcher" || break; sleep 0.1; done
    alive "$watcher" && fail "its JACK client was still listed ten seconds after it quit"
    wait "$watcher"
    watcher=""
    lsp | grep -q "^$name:" && fail "its JACK client is still there after it quit"
    # A client that goes without closing (a killed program) leaves the server writing into a broken pipe.
    grep -q "Broken pipe" "$work/jackd.log" && fail "its JACK client was not closed"
    return 0
}

louder() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }

# 1. First start: the input is live.
start
lsp | grep -q "^JUCEJack" && fail "a client is named JUCEJack"
lock=$(jack_lock_file "$JACK_DEFAULT_SERVER")
[ -f "$lock" ] || fail "no device lock at $lock after the start"
flock -n "$lock" true || fail "the device lock is still held once the program is up"
live=$(level)
louder "$live" 0.01 || fail "output level $live on the first start: the input is not heard"
stop
[ -f "$settings" ] || fail "no settings file after SIGTERM"
for key in filterState audioSetup shouldMuteInput; do
    grep -q "name=\"$key\"" "$settings" || fail "the settings file lacks $key after SIGTERM: $(cat "$settings")"
done

# 2. A built-in microphone: the input stays muted.
start TOLVANE_FAKE_BUILTIN_MIC=1
muted=$(level)
muted_limit=0.001
[ -n "$own_sound" ] && muted_limit=$(awk -v a="$live" 'BEGIN { print a / 4 }')
louder "$muted" "$muted_limit" && fail "output level $muted with the built-in microphone: the input is heard"
stop

# 3. The interface again: live again (the mute was the program's, not the player's). Another program holds the
# device lock for two seconds as this one starts: it joins JACK only once the lock is free.
flock "$lock" sleep 2 &
holder=$!
sleep 0.2
start
alive "$holder" && fail "joined JACK while another program held the device lock"
wait "$holder"
again=$(level)
louder "$again" 0.01 || fail "output level $again after the microphone was unplugged"
stop
# 4. The tuner's reading of the sine, in the face's picture (taken some 10 s after start, on its 600th tick), against the picture
# without a signal. The program ends itself once its picture is written, so it is launched without waiting for its
# client: the feed starts at once and waits for the program's ports itself, however long the start takes.
if [ "$tuner" = "--tuner" ]; then
    pictures="$work/pictures"
    mkdir -p "$pictures"
    picture() { # picture NAME [feed]
        launch TOLVANE_SNAPSHOT_DIR="$pictures" TOLVANE_SNAPSHOT_NAME="$1" TOLVANE_SNAPSHOT_TICKS=600
        local feeder=""
        [ "${2:-}" = feed ] && { timeout 120 "$probe" "$name" 90 110 >/dev/null 2>&1 & feeder=$!; }
        for _ in $(seq 1 900); do alive "$program_pid" || break; sleep 0.1; done
        alive "$program_pid" && fail "no picture $1 within 90 s"
        wait "$program_pid"; local status=$?
        program_pid=""
        [ -n "$feeder" ] && { kill -TERM "$feeder" 2>/dev/null; wait "$feeder" 2>/dev/null; }
        [ "$status" -eq 0 ] && [ -f "$pictures/$1.png" ] || fail "no picture $1 (status $status)"
    }
    picture idle
    picture reading feed
    cmp -s "$pictures/idle.png" "$pictures/reading.png" && fail "the face shows no reading of a 110 Hz sine"
    if [ -n "${TOLVANE_TEST_OUTPUT:-}" ]; then
        mkdir -p "$TOLVANE_TEST_OUTPUT" && cp "$pictures/reading.png" "$TOLVANE_TEST_OUTPUT/$name-reading.png"
    fi
fi

echo "$name: client listed under its own name; output RMS $live live, $muted with the built-in microphone," \
     "$again after it; SIGTERM saved the settings"

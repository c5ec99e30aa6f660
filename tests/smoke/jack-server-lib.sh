# Sourced by the JACK checks: one private dummy JACK server at 48 kHz, taken and left so that checks from any build
# folder follow one another on this machine.
#   start_jack_server WORK PERIOD: takes the machine's JACK lock, starts the server (its log in WORK/jackd.log) and
#   waits until it answers; exits the script (77 without jackd, 1 when it will not start).
#   end_server: ends it. clear_jack_leftovers NAME-PATTERN: removes what a killed server leaves. jack_lock_file
#   SERVER: where our programs keep their device lock for it. leave_jack_check WORK [PID]: all of a check's clean-up.
# Every call into JACK is bounded (`lsp`), so a server that stops answering fails the step that met it instead of
# holding the test until ctest's time-out.

server_pid=""

lsp() { timeout 10 jack_lsp 2>/dev/null; }

# jack_lock_file SERVER: the lock our programs share while they open or close their device on that server
# (AudioDeviceLock): in the user's runtime folder when it is theirs alone, else in /tmp.
jack_lock_file() {
    local folder=/tmp runtime="${XDG_RUNTIME_DIR:-}"
    if [ -n "$runtime" ] && [ -d "$runtime" ] && [ -O "$runtime" ] && [ "$(stat -c %a "$runtime")" = 700 ]; then
        folder="$runtime"
    fi
    echo "$folder/tolvane-jack-$1-$(id -u).lock"
}

# What a server leaves in /dev/shm when it is killed: its semaphores, its socket and, once no server runs at all,
# the registry and the segments it lists. A stale registry left by a killed run wedges the next server or client.
clear_jack_leftovers() { # clear_jack_leftovers SERVER-NAME-PATTERN
    rm -f /dev/shm/jack_sem.*_$1_* /dev/shm/jack_$1_* 2>/dev/null
    # And the device lock our programs keep for that server (its path taken as it is, not as a pattern: callers
    # name one server).
    rm -f "$(jack_lock_file "$1")" 2>/dev/null
    if ! pgrep -x jackd >/dev/null && ! pgrep -x jackdbus >/dev/null; then
        rm -rf /dev/shm/jack-shm-registry /dev/shm/jack-[0-9]* /dev/shm/jack_db-* 2>/dev/null
    fi
    return 0
}

end_server() {
    [ -n "$server_pid" ] || return 0
    kill -TERM "$server_pid" 2>/dev/null
    for _ in $(seq 1 100); do alive "$server_pid" || break; sleep 0.1; done
    alive "$server_pid" && kill -KILL "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null
    server_pid=""
}

# leave_jack_check WORK [PID]: a check's end, whichever way it ends: the process it ran killed, the server ended,
# what the server left and the check's folder removed.
leave_jack_check() {
    [ -n "${2:-}" ] && kill -KILL "$2" 2>/dev/null
    end_server
    clear_jack_leftovers "${JACK_DEFAULT_SERVER:-tolvane-test-none}"
    rm -rf "$1"
}

start_jack_server() { # start_jack_server WORK PERIOD
    command -v jackd >/dev/null || { echo "jackd is not installed: skipped"; exit 77; }
    # One JACK check at a time on this machine, whichever build folder it runs from: servers side by side share
    # jackd2's shared-memory registry, and one of them now and then ends at start. The lock is taken on the
    # server's own program file, which every check shares and nothing has to make or remove.
    exec 9<"$(command -v jackd)"
    flock -w 900 9 || { echo "another JACK check held the machine for 15 minutes"; exit 1; }

    # A server of our own, under a name no other test uses; no realtime and no device reservation, so it runs as
    # root in a container without D-Bus as well.
    export JACK_DEFAULT_SERVER="tolvane-test-$$"
    export JACK_NO_AUDIO_RESERVATION=1
    export JACK_NO_START_SERVER=1
    # Left by earlier runs that were killed (their process is gone).
    local left pid attempt
    for left in /dev/shm/jack_sem.*_tolvane-test-* /dev/shm/jack_tolvane-test-*; do
        [ -e "$left" ] || continue
        pid=$(basename "$left" | sed 's/.*tolvane-test-\([0-9]*\).*/\1/')
        [ -n "$pid" ] && ! alive "$pid" && rm -f "$left"
    done
    clear_jack_leftovers "tolvane-test-none"

    # A server that ends while it starts (it happens now and then) is started again, twice at most.
    for attempt in 1 2 3; do
        jackd --no-realtime -t 10000 -d dummy -r 48000 -p "$2" >"$1/jackd.log" 2>&1 &
        server_pid=$!
        for _ in $(seq 1 100); do
            kill -0 "$server_pid" 2>/dev/null || break
            lsp >/dev/null && break
            sleep 0.1
        done
        sleep 0.5
        kill -0 "$server_pid" 2>/dev/null && lsp >/dev/null && return 0
        end_server
        clear_jack_leftovers "$JACK_DEFAULT_SERVER"
    done
    echo "the JACK server did not start:"
    cat "$1/jackd.log"
    exit 1
}
